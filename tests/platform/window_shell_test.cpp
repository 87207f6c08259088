// Shell services under the headless backend: the open-file dialog with its shared request,
// the folder browser, and ShellExecuteA.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/shell.h"
#include "platform/window/window_model.h"
#include "platform/window_test_dialog.h"

namespace tandrix::test {
namespace {

// Drives the file dialog, the folder browser and the file opener through their Win32-style calls,
// with the driver in the user's place. A test first queues an answer or a cancellation, then makes
// the call, and afterwards reads back what the driver recorded. The file dialog tests share one
// request and one path buffer, so what one call leaves there is the next call's input. The last
// test goes past the driver: it puts stub scripts on PATH and starts them as real processes.
class ShellTest : public WindowTest {
  protected:
    // Pairs of a shown name and its pattern, each ended by a zero. The literal's own terminator
    // adds the second zero that ends the list. Pairs count from 1, so filter 2 is "*.Tdx".
    static constexpr char kFilter[] = "All Files\0*.*\0Tandrix Files\0*.Tdx\0";

    // One request for every call, as the window keeps it.
    void Prepare(HWND owner, const std::string& start) {
        // strncpy fills the rest of its 599 bytes with zeros, so a shorter start path leaves
        // nothing of a longer earlier one. The last byte is not written here and stays the
        // terminator.
        std::strncpy(buffer_, start.c_str(), sizeof buffer_ - 1);
        request_.lStructSize = 76;
        request_.hwndOwner = owner;
        request_.lpstrFilter = kFilter;
        request_.lpstrFile = buffer_;
        request_.nMaxFile = sizeof buffer_;
        request_.lpstrTitle = "Tandrix 1.4";
        // nFilterIndex is left out on purpose of this setup: it carries the filter chosen in one
        // call into the next, and setting it here would break the test of that.
        request_.Flags =
            OFN_EXPLORER | OFN_LONGNAMES | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    }
    // The driver's answer must be queued before this call, which returns only when the dialog is
    // over.
    BOOL Choose(HWND owner, const std::string& start) {
        Prepare(owner, start);
        return GetOpenFileNameA(&request_);
    }

    OPENFILENAMEA request_;
    char buffer_[600] = {};
};

TEST_F(ShellTest, PatternsMatchWithoutRegardToCase) {
    struct Case {
        const char* name;
        const char* patterns;
        bool match;
    };
    // The less obvious rows: "*.Tdx" needs the dot, so a bare "tdx" fails, yet "*.*" takes a name
    // without one. Blanks after a semicolon are skipped, and "?" stands for one character, so
    // "k12.key" is one too long for "k?.key".
    const Case cases[] = {
        {"secret.tdx", "*.Tdx", true},
        {"SECRET.TDX", "*.Tdx", true},
        {"secret.tdx.txt", "*.Tdx", false},
        {"tdx", "*.Tdx", false},
        {"README", "*.*", true},
        {"a.txt", "*.doc;*.TXT", true},
        {"a.txt", "*.doc; *.txt", true},
        {"a.bin", "*.doc;*.txt", false},
        {"k1.key", "k?.KEY", true},
        {"k12.key", "k?.key", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(window::MatchesPatterns(c.name, c.patterns), c.match)
            << c.name << " / " << c.patterns;
    }
}

TEST_F(ShellTest, ChosenFilterIsWhereTheNextDialogStarts) {
    HWND owner = Open();
    const std::string container = File("Report.TDX");
    driver::AnswerNextFileDialog(container, 2);
    EXPECT_TRUE(Choose(owner, container));
    EXPECT_STREQ(buffer_, container.c_str());
    EXPECT_EQ(request_.nFilterIndex, 2u);
    // Both offsets count from the start of the buffer. The test folder's path has 26 characters,
    // so after the slash the name starts at 27, and "TDX" follows the seven characters of
    // "Report." at 34.
    EXPECT_EQ(std::string(buffer_ + request_.nFileOffset), "Report.TDX");
    EXPECT_EQ(std::string(buffer_ + request_.nFileExtension), "TDX");
    // The owner is disabled only while the dialog runs.
    EXPECT_TRUE(driver::IsDialogEnabled(owner));

    driver::CancelNextFileDialog();
    EXPECT_FALSE(Choose(owner, dir_));
    EXPECT_STREQ(buffer_, dir_.c_str());  // a cancelled dialog leaves the buffer
    const std::vector<driver::FileDialogSeen> seen = driver::FileDialogsSeen();
    // The cancelled dialog is recorded too. The assertion stops the test before a missing entry is
    // indexed.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].filterIndex, 1u);
    EXPECT_EQ(seen[1].filterIndex, 2u);
    EXPECT_EQ(seen[1].title, "Tandrix 1.4");
    EXPECT_EQ(seen[1].startPath, dir_);
    EXPECT_EQ(seen[1].owner, owner);
    EXPECT_EQ(seen[1].filterNames, (std::vector<std::string>{"All Files", "Tandrix Files"}));
    EXPECT_EQ(seen[1].filterPatterns, (std::vector<std::string>{"*.*", "*.Tdx"}));
}

TEST_F(ShellTest, FileDialogRefusesWhatTheRealOneWouldNotOffer) {
    HWND owner = Open();
    const std::string text = File("notes.txt");
    struct Case {
        const char* name;
        std::string path;
        DWORD filter;
        DWORD bufferSize;
        BOOL chosen;
    };
    // Each refused row breaks one condition. The path of notes.txt has 36 characters and cannot
    // fit in 8 bytes, and filter 3 is past the two pairs of kFilter.
    const Case cases[] = {
        {"a file outside the filter", text, 2, 600, FALSE},
        {"a file that does not exist", dir_ + "/missing.txt", 1, 600, FALSE},
        {"a path longer than the buffer", text, 1, 8, FALSE},
        {"a filter pair that does not exist", text, 3, 600, FALSE},
        {"a plain file under all files", text, 1, 600, TRUE},
    };
    for (const Case& c : cases) {
        Prepare(owner, "start");
        // These two lines must follow Prepare, which sets the size back to 600 and does not touch
        // the filter. Each row thus starts from the same request, whatever the row before it left.
        request_.nFilterIndex = 1;
        request_.nMaxFile = c.bufferSize;
        driver::AnswerNextFileDialog(c.path, c.filter);
        EXPECT_EQ(GetOpenFileNameA(&request_), c.chosen) << c.name;
        if (!c.chosen) {
            EXPECT_STREQ(buffer_, "start") << c.name;
        }
    }
}

TEST_F(ShellTest, FolderBrowserHandsOutAPathToFree) {
    HWND owner = Open();
    BROWSEINFOA info;
    info.hwndOwner = owner;
    info.lpszTitle = "Output Directory:";
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN | BIF_EDITBOX;
    driver::AnswerNextFolderDialog(dir_);
    PIDLIST_ABSOLUTE item = SHBrowseForFolderA(&info);
    ASSERT_NE(item, nullptr);
    char path[kShellPathBuffer];
    EXPECT_TRUE(SHGetPathFromIDListA(item, path));
    EXPECT_STREQ(path, dir_.c_str());
    CoTaskMemFree(item);
    EXPECT_FALSE(SHGetPathFromIDListA(item, path));
    // The buffer still held the folder from the first call, so the empty string shows that the
    // failing call cleared it.
    EXPECT_STREQ(path, "");

    driver::CancelNextFolderDialog();
    EXPECT_EQ(SHBrowseForFolderA(&info), nullptr);
    driver::AnswerNextFolderDialog(File("a-file"));  // not a folder
    EXPECT_EQ(SHBrowseForFolderA(&info), nullptr);
    EXPECT_EQ(SHBrowseForFolderA(&info), nullptr);  // nothing queued: cancelled
    const std::vector<driver::FolderDialogSeen> seen = driver::FolderDialogsSeen();
    // One entry for each call, whether it was answered, cancelled, refused or had nothing queued.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].title, "Output Directory:");
    EXPECT_EQ(seen[0].owner, owner);
    CoTaskMemFree(nullptr);
}

TEST_F(ShellTest, ShellExecuteOpensExistingFilesAndAddressesOnly) {
    const std::string readMe = File("ReadMe.htm");
    struct Case {
        const char* verb;
        std::string file;
        std::uintptr_t answer;
        bool opened;
    };
    // By the Win32 convention an answer above 32 means success, so 42 counts as opened while 2 and
    // 31 are failures. The mailto row keeps its blanks, including the last one, and must reach the
    // opener unchanged.
    const Case cases[] = {
        {nullptr, readMe, 42, true},
        {"open", dir_, 42, true},
        {nullptr, dir_ + "/missing.htm", 2, false},
        {nullptr, "mailto:help@example.org?subject=Tandrix&body=v1400 Linux ", 42, true},
        {nullptr, "https://example.org/tandrix", 42, true},
        {"print", readMe, 31, false},
        {nullptr, "", 2, false},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        EXPECT_EQ(ShellResult(ShellExecuteA(nullptr, c.verb, c.file.c_str(), nullptr, nullptr,
                                            SW_SHOWNORMAL)),
                  c.answer)
            << c.file;
        if (c.opened)
            expected.push_back(c.file);
    }
    // Compares order as well as content, so a refused call that was still recorded fails here,
    // such as "print" on a file that exists.
    EXPECT_EQ(driver::ShellOpened(), expected);
}

// The desktop's opener says whether it could show the file: xdg-open ends with a failure at
// once when no program for it is installed, and keeps running while the program it started
// runs in the foreground.
TEST_F(ShellTest, TheDesktopOpenerReportsWhetherAProgramShowsTheFile) {
    const std::string bin = dir_ + "/bin";
    const std::string release = dir_ + "/release";
    struct Case {
        const char* what;
        std::string script;  // xdg-open's body; none when it is not installed
        bool started;
    };
    const Case cases[] = {
        {"a program shows it", "exit 0", true},
        {"no program for it", "echo 'no method available' >&2; exit 3", false},
        {"the program it starts fails", "exit 4", false},
        {"the program stays in the foreground", "read line < '" + release + "'", true},
        {"no xdg-open", "", false},
    };
    const char* oldPath = std::getenv("PATH");
    // Copied before setenv, which may invalidate the pointer that getenv gave.
    const std::string savedPath = oldPath != nullptr ? oldPath : "";
    // The stub folder becomes the whole search path, so an installed xdg-open cannot be found. The
    // stubs still run, since they name /bin/sh in full and use only what the shell has built in.
    setenv("PATH", bin.c_str(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the stub of the row before would still be there for the row that has no
        // xdg-open.
        std::filesystem::remove_all(bin);
        std::filesystem::create_directories(bin);
        if (!c.script.empty()) {
            File("bin/xdg-open", "#!/bin/sh\n" + c.script + "\n");
            // File creates a plain file without execute permission, and the stub could not be
            // started as a program.
            chmod((bin + "/xdg-open").c_str(), 0755);
        }
        // The stub's redirection blocks while it opens the pipe for reading, until a writer comes.
        // That keeps it running for as long as the row needs.
        mkfifo(release.c_str(), 0600);
        // The pipe is written only after this returns, so the call must report a start while the
        // stub still runs; waiting for its end would hang the test.
        EXPECT_EQ(window::SpawnDesktopOpener(File("ReadMe.htm")), c.started);
        // Lets a stub that waits go; opening for writing waits for a reader, so only a stub
        // that is still running is written to.
        if (c.script.rfind("read", 0) == 0)
            std::ofstream(release) << "go\n";
        // mkfifo fails on a name that exists, so each row removes its pipe.
        std::filesystem::remove(release);
    }
    setenv("PATH", savedPath.c_str(), 1);
}

}  // namespace
}  // namespace tandrix::test
