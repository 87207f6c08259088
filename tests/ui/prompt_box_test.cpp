// The prompt box through the headless driver: answers, texts, fonts, layout, owners, nesting,
// threads, the run without a window system, and OpenHelp.
#include "ui/prompt_box.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>

#include "platform/window/dialog.h"
#include "platform/window/headless/driver.h"
#include "platform/window_test_dialog.h"
#include "ui/app_state.h"
#include "ui/control_ids.h"

namespace tandrix::test {
namespace {

using driver::Key;

// Checks ShowPrompt's answers and appearance through the headless driver, mostly from two threads.
// Ask runs the blocking call on its own thread and returns the box once it is up; the test then
// acts on the box, and Answer collects the value through the shared future. A test must dismiss
// the box before calling Answer, which otherwise waits for a call that has not returned. The
// nested test instead calls ShowPrompt from a timer handler, and the test without a display calls
// it directly.
class PromptTest : public WindowTest {
  protected:
    // Asks on a thread of its own, which becomes the window thread; answers the open box.
    HWND Ask(const char* text, const char* caption1, const char* caption2, bool smallText,
             HWND owner = nullptr) {
        // The async policy is needed: a deferred call would start only at get, so the wait for the
        // box below would come first. The capture copies the pointers, not the characters, so the
        // caller's strings must outlive the prompt.
        prompt_ = std::async(std::launch::async, [=] {
            return ShowPrompt(text, caption1, caption2, smallText, owner);
        });
        HWND box = driver::WaitForDialog(kPromptDialogTemplate);
        // This has to be EXPECT, since a fatal ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_NE(box, nullptr);
        return box;
    }
    // get blocks until ShowPrompt returns and leaves the future invalid, so this works once per
    // Ask.
    int Answer() { return prompt_.get(); }
    void TearDown() override {
        // A test that stopped early can leave a box open. Ending it comes before the wait below,
        // which would otherwise block on a prompt nobody answers.
        for (HWND d : driver::OpenDialogs()) EndDialog(d, 0);
        // The future is invalid when Ask never ran or Answer already took the value, and waiting
        // on it then is undefined.
        if (prompt_.valid())
            prompt_.wait();
        WindowTest::TearDown();
    }

    // Holds one prompt at a time. A second Ask in the same test must follow Answer, because
    // assigning over a running async future blocks until that prompt ends.
    std::future<int> prompt_;
};

struct AnswerCase {
    const char* name;
    std::function<void(HWND)> act;
    int answer;
};

class PromptAnswerTest : public PromptTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(PromptAnswerTest, AnswersForTheButtonTheUserPresses) {
    HWND box =
        Ask("Output File name already exists.", "Overwrite file with new one?", "Abort XOR", false);
    GetParam().act(box);
    EXPECT_EQ(Answer(), GetParam().answer) << GetParam().name;
    // Checked after Answer, when ShowPrompt has returned and its box must be gone.
    EXPECT_TRUE(driver::OpenDialogs().empty());
}

// Answers are 1 for the first button and 2 for the second; dismissing the box with Escape or
// Alt+F4 counts as the second.
const AnswerCase kAnswerCases[] = {
    {"first button", [](HWND b) { driver::Click(b, PromptButton1); }, 1},
    {"second button", [](HWND b) { driver::Click(b, PromptButton2); }, 2},
    {"escape", [](HWND b) { driver::PressKey(b, Key::Escape); }, 2},
    {"alt+f4", [](HWND b) { driver::PressKey(b, Key::AltF4); }, 2},
    {"enter on the first button, which has the focus",
     [](HWND b) { driver::PressKey(b, Key::Enter); }, 1},
    {"space on the focused button", [](HWND b) { driver::PressKey(b, Key::Space); }, 1},
    {"tab to the second button, then enter",
     [](HWND b) {
         // The focus starts on the first button, so one Tab reaches the second and Enter presses
         // it.
         driver::PressKey(b, Key::Tab);
         driver::PressKey(b, Key::Enter);
     },
     2},
    {"tab wraps back to the first button",
     [](HWND b) {
         driver::PressKey(b, Key::Tab);
         driver::PressKey(b, Key::Tab);
         driver::PressKey(b, Key::Enter);
     },
     1},
    {"clicks on the message and the icon do nothing",
     [](HWND b) {
         // Both clicks must be delivered yet leave the box open; the click on the second button
         // then lets ShowPrompt return.
         EXPECT_TRUE(driver::Click(b, PromptTextEdit));
         EXPECT_TRUE(driver::Click(b, -1));
         EXPECT_EQ(driver::OpenDialogs().size(), 1u);
         driver::Click(b, PromptButton2);
     },
     2},
    {"a click on the message, then enter: no default button, so identifier 1",
     [](HWND b) {
         driver::Click(b, PromptTextEdit);
         driver::PressKey(b, Key::Enter);
     },
     1},
};

INSTANTIATE_TEST_SUITE_P(Answers, PromptAnswerTest, ::testing::ValuesIn(kAnswerCases));

TEST_F(PromptTest, ShowsTheCallersTextsAboveOtherWindowsWithoutCloseBox) {
    HWND box = Ask("File Too Big", "OK", "Quit Tandrix", false);
    EXPECT_EQ(driver::Title(box), "Tandrix 1.4");
    EXPECT_EQ(driver::TextOf(box, PromptTextEdit), "File Too Big");
    EXPECT_EQ(driver::TextOf(box, PromptButton1), "OK");
    EXPECT_EQ(driver::TextOf(box, PromptButton2), "Quit Tandrix");
    EXPECT_EQ(driver::FocusedId(box), PromptButton1);
    EXPECT_TRUE(driver::IsTopmost(box));
    // With neither a close box nor a system menu, the mouse can dismiss the box only through its
    // buttons.
    EXPECT_FALSE(driver::ClickCloseBox(box));
    EXPECT_TRUE(driver::SystemMenu(box).empty());
    // The message cannot be edited.
    EXPECT_FALSE(driver::Type(box, PromptTextEdit, "x"));
    EXPECT_EQ(driver::TextOf(box, PromptTextEdit), "File Too Big");
    driver::Click(box, PromptButton1);
    EXPECT_EQ(Answer(), 1);
}

TEST_F(PromptTest, EmptyTextLeavesTheMessageBlankAndTheCaptionsShown) {
    HWND box = Ask("", "OK", "Open ReadMe", false);
    EXPECT_EQ(driver::TextOf(box, PromptTextEdit), "");
    EXPECT_EQ(driver::TextOf(box, PromptButton1), "OK");
    EXPECT_EQ(driver::TextOf(box, PromptButton2), "Open ReadMe");
    driver::PressKey(box, Key::Escape);
    EXPECT_EQ(Answer(), 2);
}

TEST_F(PromptTest, LayoutFollowsTheTemplateAndALongTextMovesNothing) {
    const std::string longText(2000, 'w');
    HWND box = Ask(longText.c_str(), "OK", "Open ReadMe", true);
    EXPECT_EQ(driver::TextOf(box, PromptTextEdit), longText);
    struct Expected {
        int id;
        RECT rect;  // 6 x 13 pixels per 4 x 8 dialog units
    };
    // Pixels are dialog units times 6/4 across and 13/8 down, rounded to the nearest. A button 300
    // wide is 200 units; its height of 57 is 35 units, 56.875 before rounding.
    const Expected layout[] = {
        {PromptTextEdit, {53, 5, 53 + 315, 5 + 55}},
        {PromptButton1, {69, 70, 69 + 300, 70 + 57}},
        {PromptButton2, {69, 135, 69 + 300, 135 + 57}},
        {-1, {6, 7, 6 + 30, 7 + 33}},
    };
    for (const Expected& e : layout) {
        const RECT r = driver::RectOf(box, e.id);
        EXPECT_EQ(r.left, e.rect.left) << e.id;
        EXPECT_EQ(r.top, e.rect.top) << e.id;
        EXPECT_EQ(r.right, e.rect.right) << e.id;
        EXPECT_EQ(r.bottom, e.rect.bottom) << e.id;
    }
    driver::Click(box, PromptButton1);
    EXPECT_EQ(Answer(), 1);
}

TEST_F(PromptTest, SmallTextHoldsForOnePromptOnlyAndFontsAreDeletedOnClose) {
    const int fontsBefore = driver::LiveFonts();
    HWND box = Ask("small", "OK", "Open ReadMe", true);
    // Two fonts serve three controls: one 16 high for the small message and one 20 high for both
    // buttons.
    EXPECT_EQ(driver::LiveFonts(), fontsBefore + 2);
    struct Expected {
        int id;
        int height;
    };
    for (const Expected& e :
         {Expected{PromptTextEdit, 16}, Expected{PromptButton1, 20}, Expected{PromptButton2, 20}}) {
        const driver::FontSeen font = driver::FontOf(box, e.id);
        EXPECT_TRUE(font.set) << e.id;
        EXPECT_EQ(font.face, "Arial") << e.id;
        EXPECT_EQ(font.height, e.height) << e.id;
        EXPECT_EQ(font.weight, 50) << e.id;
    }
    driver::Click(box, PromptButton1);
    EXPECT_EQ(Answer(), 1);
    // The count is read only after Answer, since the fonts are released on the prompt's thread as
    // the box closes.
    EXPECT_EQ(driver::LiveFonts(), fontsBefore);

    // A second prompt without small text must show its message at 20 again, so the flag does not
    // carry over.
    box = Ask("large", "OK", "Open ReadMe", false);
    EXPECT_EQ(driver::FontOf(box, PromptTextEdit).height, 20);
    driver::Click(box, PromptButton2);
    EXPECT_EQ(Answer(), 2);
    EXPECT_EQ(driver::LiveFonts(), fontsBefore);
}

TEST_F(PromptTest, OwnerIsDisabledWhileTheBoxIsOpen) {
    HWND owner = Open();
    HWND box = Ask("Output File name already exists.", "Overwrite file with new one?", "Abort XOR",
                   false, owner);
    EXPECT_EQ(driver::OwnerOf(box), owner);
    EXPECT_FALSE(driver::IsDialogEnabled(owner));
    // The refused click also leaves the owner open, so it can still be cancelled at the end.
    EXPECT_FALSE(driver::Click(owner, kOkButton));
    driver::Click(box, PromptButton2);
    EXPECT_EQ(Answer(), 2);
    EXPECT_TRUE(driver::IsDialogEnabled(owner));
    driver::Click(owner, kCancelButton);
    EXPECT_EQ(Result(), IDCANCEL);
}

// A prompt opened from the owner's timer while another is open: each caller gets its own
// box's answer, whichever order the boxes are answered in.
TEST_F(PromptTest, NestedPromptsKeepIndependentAnswers) {
    std::vector<std::pair<std::string, int>> answers;
    int tick = 0;
    // This runs on the window thread and blocks inside ShowPrompt. The second tick arrives while
    // the first call is still waiting, so the handler is re-entered and the calls stack up. Only
    // the first tick asks for small text, which tells the boxes apart by font height, 16 against
    // 20.
    recorder_.onTimer = [&](HWND owner, WPARAM) {
        ++tick;
        const std::string text = "report " + std::to_string(tick);
        const int answer = ShowPrompt(text.c_str(), "OK", "Quit Tandrix", tick == 1, owner);
        answers.emplace_back(text, answer);
    };
    HWND owner = Open();
    SetTimer(owner, 1, 500, nullptr);
    driver::FireTimer(owner, 1);
    HWND first = driver::WaitForDialog(kPromptDialogTemplate);
    ASSERT_NE(first, nullptr);
    driver::FireTimer(owner, 1);  // the timer keeps running under the first box
    // Both boxes use one template, so the second is taken as the top dialog and then checked not
    // to be the first.
    HWND second = driver::TopDialog();
    ASSERT_NE(second, first);
    EXPECT_EQ(driver::TextOf(second, PromptTextEdit), "report 2");
    EXPECT_EQ(driver::FontOf(second, PromptTextEdit).height, 20);
    EXPECT_EQ(driver::FontOf(first, PromptTextEdit).height, 16);
    driver::Click(second, PromptButton2);
    ASSERT_TRUE(driver::WaitUntilClosed(second));
    EXPECT_EQ(driver::TextOf(first, PromptTextEdit), "report 1");
    driver::Click(first, PromptButton1);
    ASSERT_TRUE(driver::WaitUntilClosed(first));
    // A closed box does not yet mean that the handler has stored its answer; settling comes before
    // answers is read here.
    driver::Settle();
    // The inner call returns first, so "report 2" is recorded before "report 1".
    const std::vector<std::pair<std::string, int>> expected = {{"report 2", 2}, {"report 1", 1}};
    EXPECT_EQ(answers, expected);
    KillTimer(owner, 1);
    driver::Click(owner, kCancelButton);
    EXPECT_EQ(Result(), IDCANCEL);
}

TEST_F(PromptTest, PromptAskedFromAnotherThreadIsShownByTheWindowThread) {
    HWND owner = Open();
    const std::thread::id windowThread = recorder_.procThread;
    // Atomic because the window thread writes it and the test's thread reads it.
    std::atomic<std::thread::id> shownOn{};
    HWND box = Ask("Cannot read the file", "OK", "Open ReadMe", false, owner);
    EXPECT_FALSE(driver::IsDialogEnabled(owner));
    // The box's owner is the window the other thread named.
    EXPECT_EQ(driver::OwnerOf(box), owner);
    // Something the window thread does meanwhile still runs: its timer.
    SetTimer(owner, 3, 500, nullptr);
    recorder_.onTimer = [&](HWND, WPARAM) { shownOn = std::this_thread::get_id(); };
    EXPECT_TRUE(driver::FireTimer(owner, 3));
    EXPECT_EQ(shownOn.load(), windowThread);
    driver::Click(box, PromptButton2);
    EXPECT_EQ(Answer(), 2);
    driver::Click(owner, kCancelButton);
    EXPECT_EQ(Result(), IDCANCEL);
}

TEST_F(PromptTest, WithoutAWindowSystemThePromptIsWrittenOutAndAcknowledged) {
    driver::SimulateNoDisplay(true);
    ::testing::internal::CaptureStderr();
    // Called directly rather than through Ask, which would wait for a box that never appears.
    const int answer =
        ShowPrompt("No valid index in any removable drive.", "OK", "Open ReadMe", true, nullptr);
    const std::string written = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, 1);
    // Only the message and a newline are written; the captions are left out.
    EXPECT_EQ(written, "No valid index in any removable drive.\n");
    // Restored because the setting belongs to the driver, not to this fixture.
    driver::SimulateNoDisplay(false);
}

TEST_F(PromptTest, OpenHelpOpensTheReadMeBesideTheProgram) {
    App().programDir = dir_ + "/";
    // The list may already hold entries, so the checks compare against this count.
    const std::size_t before = driver::ShellOpened().size();
    OpenHelp(nullptr);  // no ReadMe yet: nothing is opened
    EXPECT_EQ(driver::ShellOpened().size(), before);
    const std::string readMe = File("ReadMe.htm", "<html></html>");
    OpenHelp(nullptr);
    const std::vector<std::string> opened = driver::ShellOpened();
    ASSERT_EQ(opened.size(), before + 1);
    EXPECT_EQ(opened.back(), readMe);
}

}  // namespace
}  // namespace tandrix::test
