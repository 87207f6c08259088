// The start-up thread: the key source from the drive scan, the first argument, the mode
// button, all taking effect after the window's opening.
#include <filesystem>
#include <string>
#include <vector>

#include "engine/container.h"
#include "main_window_fixture.h"
#include "platform/files.h"

namespace tandrix::test {
namespace {

class StartupThreadTest : public MainWindowTest {
  public:
    // A container holding data, its header naming the stored name and, when given, the key
    // file; written as a job would.
    std::string WriteContainer(const std::string& name, const std::string& storedName,
                               const std::string& keyPath, const std::string& data) {
        const std::string path = Path(name);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        AppState& app = App();
        app.sourceName = storedName;
        app.saveKeyName = keyPath.empty() ? 0 : 1;
        app.keySpec = keyPath;
        const platform::HANDLE file = platform::CreateFileA(path.c_str(), platform::GENERIC_WRITE,
                                                            0, platform::CREATE_ALWAYS, 0);
        EXPECT_NE(file, platform::INVALID_HANDLE_VALUE);
        EXPECT_TRUE(WriteContainerHeader(platform::FileOfHandle(file), App(), App()));
        platform::DWORD written = 0;
        platform::WriteFile(file, data.data(), static_cast<platform::DWORD>(data.size()), &written);
        platform::CloseHandle(file);
        // Only the file counts; the window starts from a fresh state.
        const PathText programDir = app.programDir;
        test::ResetForNextCase();
        App().instanceHandle = platform::GetModuleHandleA(nullptr);
        App().programDir = programDir;
        App().dataDir = programDir;
        return path;
    }
};

TEST_F(StartupThreadTest, FirstArgument) {
    struct Case {
        const char* what;
        std::function<std::vector<std::string>(StartupThreadTest&)> arguments;
        std::function<std::string(StartupThreadTest&)> shown;  // InputPathEdit afterwards
        int modeTicked;
        bool goEnabled;
    };
    const Case cases[] = {
        {"no argument", [](StartupThreadTest&) { return std::vector<std::string>{}; },
         [](StartupThreadTest&) { return std::string("None Selected"); }, XorModeRadio, false},
        {"a plain file",
         [](StartupThreadTest& t) {
             return std::vector<std::string>{t.WriteBytes("docs/plain.txt", "plain bytes")};
         },
         [](StartupThreadTest& t) { return t.Path("docs/plain.txt"); }, XorModeRadio, false},
        // The shell passes a container between double quotes; a blank makes the command line
        // quote it.
        // Its key file beside it, so that it is taken without a question.
        {"a quoted container path naming its key",
         [](StartupThreadTest& t) {
             const std::string key = t.WriteBytes("docs/k.bin", std::string(64, 'k'));
             return std::vector<std::string>{
                 t.WriteContainer("docs/my report.tdx", "report.doc", key, "sealed")};
         },
         [](StartupThreadTest& t) { return t.Path("docs/my report.tdx"); }, ClassicModeRadio, true},
        // A double quote is a character of the file's name like any other.
        {"an odd number of double quotes",
         [](StartupThreadTest& t) {
             t.WriteBytes("docs/a\"b.txt", "quoted");
             return std::vector<std::string>{t.Path("docs/a\"b.txt")};
         },
         [](StartupThreadTest& t) { return t.Path("docs/a\"b.txt"); }, XorModeRadio, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(c.arguments(*this));
        EXPECT_EQ(hl::TextOf(window_, InputPathEdit), c.shown(*this));
        EXPECT_EQ(hl::CheckOf(window_, c.modeTicked), platform::BST_CHECKED);
        EXPECT_EQ(
            hl::CheckOf(window_, c.modeTicked == XorModeRadio ? ClassicModeRadio : XorModeRadio),
            platform::BST_UNCHECKED);
        EXPECT_EQ(hl::CheckOf(window_, FileKeyRadio), platform::BST_CHECKED);
        // A key the start-up thread made ready stays ready: the opening's own reset of
        // keyReady came before it.
        EXPECT_EQ(hl::IsEnabled(window_, GoButton), c.goEnabled);
        EXPECT_EQ(hl::TopDialog(), window_);
        if (c.modeTicked == ClassicModeRadio) {
            EXPECT_EQ(hl::TextOf(window_, GoButton), "Go DeTandrix!");
            EXPECT_EQ(App().encrypting, 0u);
            EXPECT_EQ(App().sourceName.View(), "report.doc");
        }
        CloseForNextCase();
    }
}

// A desktop or a terminal passes a name as it was typed: it is relative to the folder the
// program was started in, and the job writes beside the input only when that folder is known.
TEST_F(StartupThreadTest, ANameRelativeToTheStartingFolderIsTakenFromThatFolder) {
    WriteBytes("docs/memo.txt", "memo");
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(Path("docs"));
    Open({"memo.txt"});
    std::filesystem::current_path(saved);
    EXPECT_EQ(hl::TextOf(window_, InputPathEdit), Path("docs/memo.txt"));
    EXPECT_EQ(hl::TextOf(window_, OutputDirEdit), Path("docs") + "/");
    EXPECT_EQ(App().inputLoaded, 1u);
}

TEST_F(StartupThreadTest, AnInputOptionWithoutAKeyReachesTheLoaderAsAName) {
    const std::string input = WriteBytes("docs/a.txt", "input");
    Open({"/i=" + input}, false);
    HWND box = nullptr;
    EXPECT_EQ(PromptText(&box), "File Read Error with \"/i=" + input + "\"");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(hl::OwnerOf(box), window_);
    EXPECT_FALSE(hl::IsDialogEnabled(window_));
    AnswerPrompt(1);
    WaitForStartup();
    EXPECT_EQ(App().inputLoaded, 0u);
    EXPECT_EQ(hl::TextOf(window_, InputPathEdit), "None Selected");
    EXPECT_EQ(hl::CheckOf(window_, XorModeRadio), platform::BST_CHECKED);
    EXPECT_TRUE(hl::IsDialogEnabled(window_));
}

TEST_F(StartupThreadTest, AKeyRingOnARemovableDriveTicksDrive) {
    const std::string stick = Path("stick");
    WriteBytes("stick/KeyRing.txt", "Office key\r\nE:/office.bin\r\n");
    WriteBytes("stick/office.bin", std::string(500, 'o'));
    setenv("TANDRIX_DRIVES", ("C=/:fixed;E=" + stick + ":removable").c_str(), 1);
    Open();
    EXPECT_EQ(hl::CheckOf(window_, DriveKeyRadio), platform::BST_CHECKED);
    EXPECT_EQ(hl::CheckOf(window_, FileKeyRadio), platform::BST_UNCHECKED);
    EXPECT_EQ(hl::Items(window_, KeyDriveCombo), std::vector<std::string>{"E"});
    EXPECT_EQ(hl::Items(window_, KeyRingCombo), std::vector<std::string>{"Office key"});
    EXPECT_EQ(App().keySource, kKeySourceDrive);

    // A plain file dropped now finds the ring's key ready.
    ASSERT_TRUE(hl::DropFiles(window_, {WriteBytes("docs/a.txt", "input")}));
    hl::Settle();
    EXPECT_TRUE(hl::IsEnabled(window_, GoButton));
    EXPECT_TRUE(hl::IsEnabled(window_, KeyRingCombo));
}

}  // namespace
}  // namespace tandrix::test
