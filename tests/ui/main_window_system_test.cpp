// The association and the about box as the main window brings them: its opening registers
// the association, its About command owns the box.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "platform/testing/hooks.h"
#include "platform/window/headless/driver.h"
#include "support/waiting.h"
#include "system/system_fixture.h"
#include "ui/about_box.h"
#include "ui/control_ids.h"
#include "ui/main_window.h"
#include "ui/startup_thread.h"

namespace tandrix {
namespace {

namespace driver = platform::headless;
using platform::HWND;

// Opens the main window on a second thread and checks its effect on its surroundings: the file
// association, the registry and the about box. SetUp prepares the folders and App() before a
// window exists, and OpenMain starts the blocking call and keeps its future and the window's
// handle. TearDown undoes this in order: about boxes, main window, start-up thread, and then the
// base fixture.
class MainWindowSystemTest : public test::SystemTest {
  protected:
    void SetUp() override {
        SystemTest::SetUp();
        // Set before the window opens, because its start-up thread reads the environment.
        setenv("TANDRIX_DRIVES", "C=/:fixed", 1);
        // The space is deliberate: the association test needs a program path that would require
        // quotes. The closing slash lets file names be appended directly.
        programDir_ = Path("Tan drix/");
        std::filesystem::create_directories(programDir_);
        std::filesystem::create_directories(Path("data"));
        App().programDir = programDir_;
        App().dataDir = Path("data/");
        platform::SetRegistryRootWritable(platform::HKEY_CLASSES_ROOT, true);
    }
    void TearDown() override {
        // Boxes go first, because an open about box keeps its owner disabled.
        for (HWND dialog : driver::OpenDialogs()) {
            if (driver::TemplateOf(dialog) == kAboutDialogTemplate) {
                driver::Click(dialog, AboutCloseButton);
            }
        }
        if (window_ != nullptr)
            driver::Click(window_, CloseButton);
        // Calling get() on a future that was never started is undefined, hence the check. It
        // blocks until OpenMainWindow returns, so the click on Close has to come before it.
        if (mainWindow_.valid())
            mainWindow_.get();
        // The window's start-up thread may outlive it; it reads the environment that the
        // fixture puts back.
        ASSERT_TRUE(test::WaitFor([] { return !StartupThreadRunning(); },
                                  std::chrono::milliseconds(driver::kWaitMilliseconds)));
        SystemTest::TearDown();
    }

    HWND OpenMain() {
        // OpenMainWindow returns only when the window ends. The explicit launch policy matters: a
        // deferred call would not start until get(), and the wait below would find no dialog.
        mainWindow_ = std::async(std::launch::async, [] { return OpenMainWindow(); });
        window_ = driver::WaitForDialog(kMainDialogTemplate);
        // An ASSERT cannot be used in a function that returns a value, so callers check the handle
        // themselves.
        EXPECT_NE(window_, nullptr);
        driver::Settle();
        return window_;
    }

    std::string programDir_;
    std::future<int> mainWindow_;
    HWND window_ = nullptr;
};

TEST_F(MainWindowSystemTest, OpeningTheWindowAssociatesContainers) {
    ASSERT_NE(OpenMain(), nullptr);
    const std::string container = Path("my files/secret file.tdx");
    WriteBytes(container, "TNDX1300 header");
    std::string output;
    ASSERT_EQ(Run({"xdg-mime", "query", "filetype", container}, &output), 0);
    EXPECT_EQ(output, "application/x-tandrix");
    ASSERT_EQ(Run({"xdg-mime", "query", "default", "application/x-tandrix"}, &output), 0);
    EXPECT_EQ(output, "org.tandrix.Tandrix.desktop");
    // A program folder whose path needs quotes is reached through a link of a plain path.
    const std::string link = dataHome_ + "/org.tandrix.Tandrix/bin/tandrix";
    // The line breaks on both sides pin the whole Exec line, so quotes or additional arguments
    // would fail the search.
    EXPECT_NE(ReadBytes(dataHome_ + "/applications/org.tandrix.Tandrix.desktop")
                  .find("\nExec=" + link + " %f\n"),
              std::string::npos);
    EXPECT_EQ(std::filesystem::read_symlink(link), programDir_ + "tandrix");
}

TEST_F(MainWindowSystemTest, RefusedMachineRootsStillOpenTheWindowWithoutAMessage) {
    platform::SetRegistryRootWritable(platform::HKEY_LOCAL_MACHINE, false);
    platform::SetRegistryRootWritable(platform::HKEY_CLASSES_ROOT, false);
    HWND main = OpenMain();
    ASSERT_NE(main, nullptr);
    // The main window is the sole open dialog, which shows that no message box came up.
    EXPECT_EQ(driver::OpenDialogs(), std::vector<HWND>{main});
    // The user's own choice was still written.
    platform::HKEY key = nullptr;
    // This call creates a missing key, so its success proves nothing about the window; the value
    // read below does.
    ASSERT_EQ(platform::RegCreateKeyExA(
                  platform::HKEY_CURRENT_USER,
                  "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.tdx", 0,
                  nullptr, 0, platform::KEY_READ, nullptr, &key, nullptr),
              platform::ERROR_SUCCESS);
    // The zero fill ends the text even if the stored data has no terminator.
    char text[600] = {};
    platform::DWORD size = sizeof text;
    EXPECT_EQ(platform::RegQueryValueExA(key, "Application", nullptr, nullptr,
                                         reinterpret_cast<platform::BYTE*>(text), &size),
              platform::ERROR_SUCCESS);
    platform::RegCloseKey(key);
    EXPECT_STREQ(text, "Tandrix.exe");
}

TEST_F(MainWindowSystemTest, AboutBoxOwnedByTheMainWindow) {
    HWND main = OpenMain();
    ASSERT_NE(main, nullptr);
    // AboutCommand blocks while the box is open, so it gets a thread of its own.
    auto about = std::async(std::launch::async, [main] { AboutCommand(main); });
    HWND box = driver::WaitForDialog(kAboutDialogTemplate);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(driver::OwnerOf(box), main);
    EXPECT_FALSE(driver::IsDialogEnabled(main));
    EXPECT_EQ(driver::TooltipOf(box, PageActionButton),
              "Opens the directory where the program was installed as well as the directory "
              "where the program data is stored.");
    ASSERT_TRUE(driver::Click(box, AboutCloseButton));
    // Waits for the command to return, so the checks after it see the state it leaves behind.
    about.get();
    EXPECT_TRUE(driver::IsDialogEnabled(main));
    EXPECT_EQ(App().aboutOpen, 0u);
}

TEST_F(MainWindowSystemTest, AboutButtonOpensTheBoxUnlessAJobIsUnderWay) {
    HWND main = OpenMain();
    ASSERT_NE(main, nullptr);
    // A click that opens a modal box returns once the box waits for input.
    ASSERT_TRUE(driver::Click(main, AboutButton));
    HWND box = driver::WaitForDialog(kAboutDialogTemplate);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(driver::OwnerOf(box), main);
    ASSERT_TRUE(driver::Click(box, AboutCloseButton));
    EXPECT_TRUE(driver::WaitUntilClosed(box));

    // Imitates a job in progress; none is running. The click is still delivered, but no box may
    // open.
    App().jobProgress = 40;
    ASSERT_TRUE(driver::Click(main, AboutButton));
    // Gives a wrongly opened box time to appear before its absence is checked.
    driver::Settle();
    EXPECT_EQ(driver::TopDialog(), main);
    EXPECT_EQ(App().aboutOpen, 0u);
    // Put back so that TearDown closes an idle window.
    App().jobProgress = 0;
}

}  // namespace
}  // namespace tandrix
