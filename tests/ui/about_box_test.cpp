// The about box, driven through the headless window backend as a user would.
#include "ui/about_box.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "platform/window/headless/driver.h"
#include "system/system_description.h"
#include "system/system_fixture.h"
#include "ui/about_settings.h"
#include "ui/control_ids.h"

namespace tandrix {
namespace {

namespace driver = platform::headless;
using platform::HWND;

// Each test that opens the box works on two threads: Open starts the About command on one of its
// own, where it stays until the box closes, while the test reads and clicks through the driver on
// the other. Both see the same App(), so a test can change a folder while the box is up and watch
// the page follow.
class AboutBoxTest : public test::SystemTest {
  protected:
    void SetUp() override {
        SystemTest::SetUp();
        // Real folders: the shell opens only what exists.
        programDir_ = Path("Tandrix Suite/");
        dataDir_ = Path("data/Orvantek/Tandrix/");
        std::filesystem::create_directories(programDir_);
        std::filesystem::create_directories(dataDir_);
        App().programDir = programDir_;
        App().dataDir = dataDir_;
    }
    void TearDown() override {
        // A box a failing test left open is closed, so that the command's thread ends.
        for (HWND dialog : driver::OpenDialogs()) driver::Click(dialog, AboutCloseButton);
        // The future is valid only when a test opened the box and has not yet called get() itself.
        // Waiting here keeps the command's thread from running on while the base class tears down.
        if (command_.valid())
            command_.get();
        SystemTest::TearDown();
    }

    // Runs the About command on a window thread of its own and waits for the box.
    HWND Open() {
        // The async policy is needed: a deferred call would start only at get(), and the wait
        // below would find no box. The future is kept in a member because the destructor of one
        // from std::async blocks until the command ends.
        command_ = std::async(std::launch::async, [] { AboutCommand(nullptr); });
        HWND box = driver::WaitForDialog(kAboutDialogTemplate);
        // ASSERT_NE cannot be used in a function that returns a value, so each caller repeats the
        // check with it before using the handle.
        EXPECT_NE(box, nullptr);
        return box;
    }

    // An empty dataDir stands for the fixture's own folder. The program folder is always the
    // fixture's, so a test that moves it has to build its own text.
    std::string ProgDirsText(const std::string& dataDir = {}) const {
        return "Location of program:\r\n" + programDir_ +
               "\r\n\r\nWhere program stores user data:\r\n" +
               (dataDir.empty() ? dataDir_ : dataDir);
    }
    // Asks for the description afresh, so that the expected page and mail texts fit whatever
    // machine runs the tests.
    static std::string Description() {
        char text[600];
        DescribeSystem(text);
        return text;
    }

    std::future<void> command_;
    std::string programDir_;
    std::string dataDir_;
};

TEST_F(AboutBoxTest, OpensOnTheProgDirsPage) {
    HWND box = Open();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(App().aboutOpen, 1u);
    EXPECT_EQ(driver::Title(box), "About Tandrix");
    EXPECT_TRUE(driver::IsTopmost(box));
    EXPECT_EQ(driver::TextOf(box, MailAddressEdit), supportMailAddress);
    EXPECT_EQ(driver::TextOf(box, SiteAddressEdit), siteAddress);
    // The order matters: the other tests select by index, 0 for "Prog Dirs" and 1 for
    // "Diagnostics".
    EXPECT_EQ(driver::Items(box, PageCombo),
              (std::vector<std::string>{"Prog Dirs", "Diagnostics"}));
    EXPECT_EQ(driver::Selection(box, PageCombo), 0);
    EXPECT_TRUE(driver::IsVisible(box, PageActionButton));
    EXPECT_EQ(driver::TextOf(box, PageActionButton), "Open Dirs");
    EXPECT_EQ(driver::TextOf(box, InfoTextEdit), ProgDirsText());
    EXPECT_EQ(driver::TextOf(box, AboutCloseButton), "Close");
    EXPECT_EQ(driver::TextOf(box, MailButton), "EMail Us");
    EXPECT_EQ(driver::TextOf(box, SiteButton), "Go to Site");
    // The text area is moved in pixels of the client area.
    const platform::RECT area = driver::RectOf(box, InfoTextEdit);
    EXPECT_EQ(area.left, 5);
    EXPECT_EQ(area.top, 190);
    EXPECT_EQ(area.right - area.left, 290);
    EXPECT_EQ(area.bottom - area.top, 140);
    // No close box: there is no system menu.
    EXPECT_FALSE(driver::ClickCloseBox(box));
}

TEST_F(AboutBoxTest, PagesShowAndHideTheActionButton) {
    HWND box = Open();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(driver::SelectItem(box, PageCombo, 1));
    EXPECT_EQ(driver::Selection(box, PageCombo), 1);
    EXPECT_FALSE(driver::IsVisible(box, PageActionButton));
    EXPECT_EQ(driver::TextOf(box, InfoTextEdit), Description() + "\r\n\r\n");
    // rfind with position 0 can match only at the start, so a result of 0 means that the text
    // begins with "Linux ".
    EXPECT_EQ(driver::TextOf(box, InfoTextEdit).rfind("Linux ", 0), 0u);

    ASSERT_TRUE(driver::SelectItem(box, PageCombo, 0));
    EXPECT_TRUE(driver::IsVisible(box, PageActionButton));
    EXPECT_EQ(driver::TextOf(box, InfoTextEdit), ProgDirsText());

    // Any notification of the selector rebuilds the page from the current folders.
    App().dataDir = "/srv/data/";
    // The selection stays at 0 here, so the new folder can appear only if the notification alone
    // rebuilds the text.
    ASSERT_TRUE(driver::OpenDropDown(box, PageCombo));
    EXPECT_EQ(driver::TextOf(box, InfoTextEdit), ProgDirsText("/srv/data/"));
}

TEST_F(AboutBoxTest, OpenDirsOpensBothFoldersAndShowsProgDirs) {
    HWND box = Open();
    ASSERT_NE(box, nullptr);
    // The folder changes after the box has opened, so the click must read App() again rather than
    // use what the page showed first.
    const std::string moved = Path("moved/");
    std::filesystem::create_directories(moved);
    App().programDir = moved;
    // The driver's list may already hold entries, so the new ones are found by their offset from
    // this count.
    const std::size_t before = driver::ShellOpened().size();
    ASSERT_TRUE(driver::Click(box, PageActionButton));
    const std::vector<std::string> opened = driver::ShellOpened();
    // This must be an ASSERT, since the lines below index two entries past the old count.
    ASSERT_EQ(opened.size(), before + 2);
    EXPECT_EQ(opened[before], moved);
    EXPECT_EQ(opened[before + 1], dataDir_);
    EXPECT_EQ(driver::Selection(box, PageCombo), 0);
    EXPECT_EQ(
        driver::TextOf(box, InfoTextEdit).rfind("Location of program:\r\n" + moved + "\r\n", 0),
        0u);
    EXPECT_TRUE(driver::IsVisible(box, PageActionButton));
}

TEST_F(AboutBoxTest, MailAndSiteButtonsOpenTheirAddresses) {
    HWND box = Open();
    ASSERT_NE(box, nullptr);
    const std::size_t before = driver::ShellOpened().size();
    ASSERT_TRUE(driver::Click(box, MailButton));
    ASSERT_TRUE(driver::Click(box, SiteButton));
    const std::vector<std::string> opened = driver::ShellOpened();
    ASSERT_EQ(opened.size(), before + 2);
    EXPECT_EQ(opened[before], MailLink(supportMailAddress, Description()));
    // The check above uses MailLink on both sides and would miss a mistake inside it; this one
    // compares with a fixed beginning.
    EXPECT_EQ(opened[before].rfind("mailto:support@tandrix.example?subject=Tandrix&body="
                                   "v1400%20Linux%20",
                                   0),
              0u);
    EXPECT_EQ(opened[before + 1], siteAddress);
    EXPECT_EQ(App().aboutOpen, 1u);
}

// No box is opened, so command_ stays invalid and TearDown has nothing to wait for.
TEST_F(AboutBoxTest, MailLinkText) {
    struct Case {
        const char* address;
        const char* description;
        const char* link;
    };
    // The body is "v1400", a space, the description and a space, percent-encoded byte by byte. The
    // address goes in as it is, while an "@" in the description becomes %40. An empty description
    // leaves both spaces, "v1400%20%20", and the two UTF-8 bytes of an accented letter give
    // %C3%A9.
    const Case cases[] = {
        {"support@tandrix.example", "Linux 6.1.0, Debian GNU/Linux 12 (bookworm)",
         "mailto:support@tandrix.example?subject=Tandrix&body="
         "v1400%20Linux%206.1.0%2C%20Debian%20GNU%2FLinux%2012%20%28bookworm%29%20"},
        {"help@example.org", "Windows XP Professional, Service Pack 3",
         "mailto:help@example.org?subject=Tandrix&body="
         "v1400%20Windows%20XP%20Professional%2C%20Service%20Pack%203%20"},
        // Characters that would end the body or start another field are encoded too.
        {"a@b.c", "x&cc=evil@d.e?#%_-.~",
         "mailto:a@b.c?subject=Tandrix&body="
         "v1400%20x%26cc%3Devil%40d.e%3F%23%25_-.~%20"},
        {"a@b.c", "Ubuntu \xc3\xa9t\xc3\xa9",
         "mailto:a@b.c?subject=Tandrix&body="
         "v1400%20Ubuntu%20%C3%A9t%C3%A9%20"},
        {"a@b.c", "", "mailto:a@b.c?subject=Tandrix&body=v1400%20%20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(MailLink(c.address, c.description), c.link);
    }
}

TEST_F(AboutBoxTest, EscLeavesTheBoxOpenAndCloseEndsIt) {
    HWND box = Open();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(driver::PressKey(box, driver::Key::Escape));
    EXPECT_TRUE(driver::PressKey(box, driver::Key::AltF4));
    // Settling comes before the checks, so that a close set off by either key would show up in
    // them.
    driver::Settle();
    EXPECT_EQ(driver::TopDialog(), box);
    EXPECT_EQ(App().aboutOpen, 1u);

    ASSERT_TRUE(driver::Click(box, AboutCloseButton));
    EXPECT_TRUE(driver::WaitUntilClosed(box));
    // The flag is read only after the command has returned, because the box can be gone before its
    // thread is done. get() also makes the future invalid, so TearDown does not call it again.
    command_.get();
    EXPECT_EQ(App().aboutOpen, 0u);
}

TEST_F(AboutBoxTest, EnterClosesTheBox) {
    HWND box = Open();
    ASSERT_NE(box, nullptr);
    // The box opens with the focus on "EMail Us"; on the page text, which is no button,
    // Enter goes to the default button, "Close".
    EXPECT_EQ(driver::FocusedId(box), MailButton);
    ASSERT_TRUE(driver::PressKey(box, driver::Key::Tab));
    ASSERT_TRUE(driver::PressKey(box, driver::Key::Tab));
    ASSERT_EQ(driver::FocusedId(box), InfoTextEdit);
    // If Enter went to "EMail Us" instead, this count would grow, which tells the default button
    // from the one focused at first.
    const std::size_t before = driver::ShellOpened().size();
    ASSERT_TRUE(driver::PressKey(box, driver::Key::Enter));
    EXPECT_EQ(driver::ShellOpened().size(), before);
    EXPECT_TRUE(driver::WaitUntilClosed(box));
    command_.get();
    EXPECT_EQ(App().aboutOpen, 0u);
}

TEST_F(AboutBoxTest, RefusedDuringAJobOrWhileOpen) {
    struct Case {
        const char* name;
        std::int32_t jobProgress;
        std::uint32_t aboutOpen;
    };
    // Each case sets just one of the two values, so each must be enough to refuse by itself.
    // Progress 200 shows that a finished job still counts until the value is back at 0.
    const Case cases[] = {{"job under way", 37, 0}, {"job finished", 200, 0}, {"box open", 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App().jobProgress = c.jobProgress;
        App().aboutOpen = c.aboutOpen;
        // Returns at once, on this thread, without a box.
        AboutCommand(nullptr);
        // A box opened by mistake would hold this thread inside the call above, so that failure
        // would appear as a hang rather than here.
        EXPECT_TRUE(driver::OpenDialogs().empty());
    }
}

}  // namespace
}  // namespace tandrix
