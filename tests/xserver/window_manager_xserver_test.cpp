// The program's windows as the window manager sees them, read from their X properties: the
// main window a normal window of the program's class with its icon, the prompt box and the
// about box with a title and a border only, and a close request from the window manager
// (as a taskbar sends it) ignored by both.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "xserver_fixture.h"

namespace tandrix::xserver {
namespace {

class WindowManagerXServerTest : public XServerTest {
  protected:
    // One property of the window as xprop prints it, without the line break.
    std::string Property(const std::string& window, const std::string& name) {
        std::string out = session_->Run({"xprop", "-id", window, name}).out;
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }

    // The window manager's close request, sent as a taskbar sends it; returns once the
    // program has handled it (tools/close_request.cpp).
    void RequestClose(const std::string& window) {
        const test::ProgramRun run = session_->Run({TANDRIX_CLOSE_REQUEST, window});
        ASSERT_EQ(run.status, 0) << run.err;
    }

    // The window titled title of the program that is none of the others.
    std::string OtherWindow(const std::string& title, const std::vector<std::string>& others) {
        for (const std::string& id : session_->FindWindows(title)) {
            if (std::find(others.begin(), others.end(), id) == others.end())
                return id;
        }
        return {};
    }

    // Whether the window titled title is mapped.
    bool Shows(const std::string& title, const std::string& window) {
        const std::vector<std::string> windows = session_->FindWindows(title);
        return std::find(windows.begin(), windows.end(), window) != windows.end();
    }

    // Clicks the push button named name inside the window titled title, found in the
    // accessibility tree below that window.
    void ClickButtonIn(const BackgroundProgram& program, const std::string& title,
                       const std::string& name) {
        const std::vector<AccessibleObject> tree = session_->AccessibleTree(program.pid());
        auto it = std::find_if(tree.begin(), tree.end(), [&](const AccessibleObject& o) {
            return o.depth == 1 && o.name == title;
        });
        ASSERT_NE(it, tree.end()) << title;
        for (++it; it != tree.end() && it->depth > 1; ++it) {
            if (it->role == "push button" && it->name == name && it->Has("showing")) {
                session_->Click(it->CenterX(), it->CenterY());
                return;
            }
        }
        FAIL() << "no button " << name << " in " << title;
    }

    // The ids xprop prints ("0x1c00007") as the decimal ones xdotool prints.
    static std::string Decimal(const std::string& hex) {
        return std::to_string(std::stoul(hex, nullptr, 16));
    }
};

// The value of a key in a desktop entry's file; empty when it has none.
std::string EntryValue(const std::string& path, const std::string& key) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    }
    return {};
}

// Title and border, and of the functions only moving: no close, minimise or maximise.
constexpr const char* kTitleAndBorderOnly =
    "_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x3, 0x4, 0xa, 0x0, 0x0";

TEST_F(WindowManagerXServerTest, MainWindowIsANormalWindowOfTheDesktopEntrysClass) {
    BackgroundProgram program = StartTandrix({});
    const std::string window = session_->WaitForWindow(kMainTitle, program.pid());

    EXPECT_EQ(Property(window, "_NET_WM_WINDOW_TYPE"),
              "_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_NORMAL");
    // Transient for nothing, and not left off the taskbar.
    EXPECT_NE(Property(window, "WM_TRANSIENT_FOR").find("not found"), std::string::npos);
    EXPECT_EQ(Property(window, "_NET_WM_STATE").find("SKIP_TASKBAR"), std::string::npos);
    EXPECT_EQ(Property(window, "_NET_WM_ICON").find("not found"), std::string::npos) << "no icon";

    // The class is what the package's desktop entry and the user's own (written as the
    // window opened) name, so that a taskbar ties the window to them.
    EXPECT_EQ(Property(window, "WM_CLASS"), "WM_CLASS(STRING) = \"tandrix\", \"Tandrix\"");
    EXPECT_EQ(EntryValue(TANDRIX_PACKAGING "/org.tandrix.Tandrix.desktop", "StartupWMClass"),
              "Tandrix");
    const std::string userEntry = Path("user/data/applications/org.tandrix.Tandrix.desktop");
    test::WaitUntil([&] { return test::Exists(userEntry); }, "the user's desktop entry");
    EXPECT_EQ(EntryValue(userEntry, "StartupWMClass"), "Tandrix");

    session_->Key(window, "alt+F4");
    const std::optional<int> status = program.WaitForExit(test::kSessionWait);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
}

TEST_F(WindowManagerXServerTest, BoxesWithoutASystemMenuHaveTitleAndBorderAndStayOnClose) {
    const std::string input = WriteInFolder("data/letter.txt", "Dear reader,\n");
    BackgroundProgram program = StartTandrix({input});
    const std::string window = WaitForMainWindow(program, "Go!");

    // A job with a key string; its completion report is a prompt owned by the main window.
    StartStringKeyJob(program, window, "correct horse");
    session_->WaitForAccessible(program.pid(), "push button", "Quit Tandrix");
    std::string prompt;
    test::WaitUntil([&] { return !(prompt = OtherWindow(kMainTitle, {window})).empty(); },
                    "the completion report's window");
    session_->WaitForWindow(kMainTitle, program.pid());

    EXPECT_EQ(Property(prompt, "_MOTIF_WM_HINTS"), kTitleAndBorderOnly);
    // A dialog first, the plain type after it for managers that know no dialogs.
    EXPECT_NE(Property(prompt, "_NET_WM_WINDOW_TYPE").find("= _NET_WM_WINDOW_TYPE_DIALOG"),
              std::string::npos);
    const std::string owner = Property(prompt, "WM_TRANSIENT_FOR");
    ASSERT_NE(owner.find("# 0x"), std::string::npos) << owner;
    EXPECT_EQ(Decimal(owner.substr(owner.find("# 0x") + 2)), window);
    Screenshot("completion-report-frame");

    // A window manager that offers to minimise it anyway (openbox draws its buttons
    // whatever the hints say) takes the main window along, as it does with transients;
    // both come back, so the screen is never left empty with the report unanswered.
    session_->Run({"xdotool", "windowminimize", prompt});
    test::WaitUntil(
        [&] {
            return Property(prompt, "WM_STATE").find("Normal") != std::string::npos &&
                   Property(window, "WM_STATE").find("Normal") != std::string::npos &&
                   Shows(kMainTitle, prompt);
        },
        "the report and the main window to show again");

    // The close request leaves the report open, the program running; OK answers it.
    RequestClose(prompt);
    EXPECT_TRUE(program.Running());
    EXPECT_TRUE(Shows(kMainTitle, prompt));
    ClickControl(program, "push button", "OK");
    // The return to idle gives the main window its title back.
    test::WaitUntil([&] { return !Shows(kMainTitle, prompt) && Shows(kMainTitle, window); },
                    "the report to close");
    EXPECT_TRUE(program.Running()) << "the close request was answered as \"Quit Tandrix\"";

    // The about box likewise.
    ClickControl(program, "push button", "About");
    const std::string about = session_->WaitForWindow("About Tandrix", program.pid());
    EXPECT_EQ(Property(about, "_MOTIF_WM_HINTS"), kTitleAndBorderOnly);
    Screenshot("about-box-frame");
    RequestClose(about);
    EXPECT_TRUE(Shows("About Tandrix", about));
    ClickButtonIn(program, "About Tandrix", "Close");
    test::WaitUntil([&] { return session_->FindWindows("About Tandrix").empty(); },
                    "the about box to close");

    session_->Key(window, "alt+F4");
    const std::optional<int> status = program.WaitForExit(test::kSessionWait);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
}

}  // namespace
}  // namespace tandrix::xserver
