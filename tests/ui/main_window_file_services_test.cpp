// FileExists: what counts as an existing file for the overwrite question; where ChooseFile
// starts.
#include <string>

#include "main_window_fixture.h"
#include "platform/files.h"
#include "ui/file_dialogs.h"

namespace tandrix::test {
namespace {

class FileServicesTest : public MainWindowTest {};

TEST_F(FileServicesTest, FileExists) {
    const std::string file = WriteBytes("a.txt", "bytes");
    const std::string empty = WriteBytes("empty.txt", "");
    std::filesystem::create_directories(Path("folder"));
    const std::string writeOnly = WriteBytes("write-only.txt", "bytes");
    std::filesystem::permissions(writeOnly, std::filesystem::perms::owner_write);
    struct Case {
        const char* what;
        std::string path;
        int expected;
    };
    const Case cases[] = {
        {"a file", file, 1},
        {"an empty file", empty, 1},
        {"a file that may be written but not read", writeOnly, 1},
        {"a missing file", Path("none.txt"), 0},
        {"a folder", Path("folder"), 0},
        {"the empty path", "", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(FileExists(c.path.c_str()), c.expected) << c.what;

    // A file another handle holds without sharing counts as absent, and is free again after.
    const platform::HANDLE held =
        platform::CreateFileA(file.c_str(), platform::GENERIC_READ, 0, platform::OPEN_EXISTING, 0);
    ASSERT_NE(held, platform::INVALID_HANDLE_VALUE);
    EXPECT_EQ(FileExists(file.c_str()), 0);
    platform::CloseHandle(held);
    EXPECT_EQ(FileExists(file.c_str()), 1);
    // Asking leaves nothing open.
    EXPECT_EQ(FileExists(file.c_str()), 1);
}

// Choosing a file only looks whether the one named is there: a running job holds its input
// without sharing and must never find it held by the dialog's look.
TEST_F(FileServicesTest, ChooseFileStartsAtAHeldFileWithoutOpeningIt) {
    Open();
    const std::string file = WriteBytes("docs/a.txt", "bytes");
    const std::string other = WriteBytes("docs/b.txt", "other");
    const platform::HANDLE held =
        platform::CreateFileA(file.c_str(), platform::GENERIC_READ, 0, platform::OPEN_EXISTING, 0);
    ASSERT_NE(held, platform::INVALID_HANDLE_VALUE);
    char buffer[kChoiceBuffer] = {};
    file.copy(buffer, file.size());
    hl::AnswerNextFileDialog(other);
    EXPECT_EQ(ChooseFile(window_, buffer, "All Files\0*.*\0", kChooseInputTitle), 1);
    ASSERT_FALSE(hl::FileDialogsSeen().empty());
    EXPECT_EQ(hl::FileDialogsSeen().back().startPath, file);
    EXPECT_EQ(std::string(buffer), other);
    platform::CloseHandle(held);
}

}  // namespace
}  // namespace tandrix::test
