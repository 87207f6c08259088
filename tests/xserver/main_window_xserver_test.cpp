// The main window of the real program as a window manager and a screen reader see it, and
// driven by the mouse.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "xserver_fixture.h"

namespace tandrix::xserver {
namespace {

class MainWindowXServerTest : public XServerTest {};

// The window manager's frame around the window: left, right, top, bottom, in pixels.
std::vector<int> FrameExtents(const test::XSession& session, const std::string& window) {
    const test::ProgramRun run = session.Run({"xprop", "-id", window, "_NET_FRAME_EXTENTS"});
    std::vector<int> extents;
    std::istringstream in(run.out.substr(std::min(run.out.find('='), run.out.size())));
    char separator = 0;
    for (int value = 0; in >> separator >> value;) extents.push_back(value);
    return extents;
}

TEST_F(MainWindowXServerTest, OpensFramedByTheWindowManagerAndReadableByAScreenReader) {
    const std::string input = WriteInFolder("data/letter.txt", "Dear reader,\n");
    BackgroundProgram program = StartTandrix({input});
    const std::string window = WaitForMainWindow(program, "Go!");

    // Framed, with a title bar: the window manager took the window in.
    const std::vector<int> frame = FrameExtents(*session_, window);
    ASSERT_EQ(frame.size(), 4u);
    EXPECT_GT(frame[2], 0) << "no title bar";

    // The tree a screen reader reads: the window by its title, holding the go button.
    const std::vector<AccessibleObject> tree = session_->AccessibleTree(program.pid());
    const auto main = std::find_if(tree.begin(), tree.end(), [](const AccessibleObject& o) {
        return o.depth == 1 && o.name == kMainTitle;
    });
    ASSERT_NE(main, tree.end());
    const auto go = std::find_if(main, tree.end(), [](const AccessibleObject& o) {
        return o.role == "push button" && o.name == "Go!";
    });
    ASSERT_NE(go, tree.end());
    EXPECT_EQ(go->description, "EnTandrix");
    // The button lies inside the window on the screen.
    EXPECT_GE(go->x, main->x);
    EXPECT_LE(go->x + go->width, main->x + main->width);
    EXPECT_GE(go->y, main->y);
    EXPECT_LE(go->y + go->height, main->y + main->height);

    Screenshot("main-window");

    // The window manager's close request (Alt+F4) ends the program.
    session_->Key(window, "alt+F4");
    const std::optional<int> status = program.WaitForExit(test::kSessionWait);
    ASSERT_TRUE(status.has_value()) << "still running after the close request";
    EXPECT_EQ(*status, 0);
}

TEST_F(MainWindowXServerTest, MouseClicksReachTheControls) {
    const std::string input = WriteInFolder("data/letter.txt", "Dear reader,\n");
    BackgroundProgram program = StartTandrix({input});
    WaitForMainWindow(program, "Go!");

    // The Classic mode radio button: the go button's caption follows the mode.
    ClickControl(program, "radio button", "Classic (More user friendly but less secure)");
    session_->WaitForAccessible(program.pid(), "push button", "Go Tandrix!");

    // The About button opens the about box, a window of its own.
    ClickControl(program, "push button", "About");
    session_->WaitForWindow("About Tandrix", program.pid());
    Screenshot("about-box");
}

TEST_F(MainWindowXServerTest, AScreenReaderCanPressAButton) {
    BackgroundProgram program = StartTandrix({});
    session_->WaitForWindow(kMainTitle, program.pid());
    session_->WaitForAccessible(program.pid(), "push button", "About", {"showing", "enabled"});
    session_->DoAction(program.pid(), "push button", "About", "Press");
    session_->WaitForWindow("About Tandrix", program.pid());
}

}  // namespace
}  // namespace tandrix::xserver
