// The main window without a mouse: the tab order, the radio groups under the arrow keys,
// Space, Enter and Esc, where the focus waits while a job runs, and the key string's
// show/hide state.
#include <string>
#include <vector>

#include "main_window_fixture.h"

namespace tandrix::test {
namespace {

using hl::Key;

class KeyboardTest : public MainWindowTest {
  protected:
    void OpenOnPlainFile() { Open({WriteBytes("data/letter.txt", "Dear reader,\n")}); }
    // Presses key count times and answers where the focus rested after each.
    std::vector<int> Walk(Key key, int count) {
        std::vector<int> stops;
        for (int i = 0; i < count; ++i) {
            EXPECT_TRUE(hl::PressKey(window_, key));
            stops.push_back(hl::FocusedId(window_));
        }
        return stops;
    }
    void TabTo(int id) {
        for (int i = 0; i < 40 && hl::FocusedId(window_) != id; ++i)
            hl::PressKey(window_, Key::Tab);
        ASSERT_EQ(hl::FocusedId(window_), id);
    }
    // Classic mode and the String source, chosen with the keyboard alone.
    void ChooseClassicAndString() {
        TabTo(XorModeRadio);
        ASSERT_TRUE(hl::PressKey(window_, Key::Down));
        TabTo(FileKeyRadio);
        ASSERT_TRUE(hl::PressKey(window_, Key::Down));
        ASSERT_EQ(hl::CheckOf(window_, StringKeyRadio), platform::BST_CHECKED);
    }
};

TEST_F(KeyboardTest, TabFollowsTheTemplateAndStopsOnTheTickedRadioOfEachGroup) {
    OpenOnPlainFile();
    ASSERT_EQ(hl::FocusedId(window_), InputPathEdit);
    // A plain file in XOR mode with the File source: disabled controls are passed over, and
    // each radio group is one stop, its ticked button.
    const std::vector<int> forward = {
        ChooseInputButton, XorModeRadio,    FileKeyRadio,       KeyFileEdit,   ChooseKeyFileButton,
        KeyBytesEdit,      CreateKeyButton, KeyStoreButton,     SameDirButton, DesktopDirButton,
        AddNameButton,     OutputDirEdit,   BrowseOutputButton, HelpButton,    AboutButton,
        CloseButton,       InputPathEdit};
    EXPECT_EQ(Walk(Key::Tab, static_cast<int>(forward.size())), forward);
    const std::vector<int> backward = {CloseButton, AboutButton, HelpButton};
    EXPECT_EQ(Walk(Key::ShiftTab, 3), backward);
}

// The check box below the mode radios shares their group: an arrow there moves nothing and
// ticks nothing, whichever way it points.
TEST_F(KeyboardTest, ArrowsOnTheDescriptionsCheckBoxLeaveTheMode) {
    OpenOnPlainFile();
    TabTo(XorModeRadio);
    ASSERT_TRUE(hl::PressKey(window_, Key::Down));
    TabTo(UseDescriptionCheck);
    for (Key arrow : {Key::Down, Key::Up, Key::Right, Key::Left}) {
        EXPECT_TRUE(hl::PressKey(window_, arrow));
        EXPECT_EQ(hl::FocusedId(window_), UseDescriptionCheck);
        EXPECT_EQ(hl::CheckOf(window_, ClassicModeRadio), platform::BST_CHECKED);
        EXPECT_EQ(hl::CheckOf(window_, UseDescriptionCheck), platform::BST_UNCHECKED);
        EXPECT_TRUE(hl::IsEnabled(window_, UseDescriptionCheck));
    }
}

TEST_F(KeyboardTest, ArrowsChooseInARadioGroupAsAClickDoes) {
    OpenOnPlainFile();
    TabTo(XorModeRadio);
    ASSERT_TRUE(hl::PressKey(window_, Key::Down));
    EXPECT_EQ(hl::FocusedId(window_), ClassicModeRadio);
    EXPECT_EQ(hl::CheckOf(window_, ClassicModeRadio), platform::BST_CHECKED);
    EXPECT_EQ(hl::CheckOf(window_, XorModeRadio), platform::BST_UNCHECKED);
    // The mode's command reached the window.
    EXPECT_EQ(hl::TextOf(window_, GoButton), "Go Tandrix!");
    EXPECT_TRUE(hl::IsEnabled(window_, StringKeyRadio));

    // The ticked radio is now the group's tab stop.
    TabTo(InputPathEdit);
    EXPECT_EQ(Walk(Key::Tab, 3),
              (std::vector<int>{ChooseInputButton, ClassicModeRadio, UseDescriptionCheck}));

    TabTo(FileKeyRadio);
    ASSERT_TRUE(hl::PressKey(window_, Key::Down));
    EXPECT_EQ(hl::CheckOf(window_, StringKeyRadio), platform::BST_CHECKED);
    EXPECT_EQ(hl::CheckOf(window_, FileKeyRadio), platform::BST_UNCHECKED);
    EXPECT_TRUE(hl::IsEnabled(window_, KeyStringEdit));
    ASSERT_TRUE(hl::PressKey(window_, Key::Up));
    EXPECT_EQ(hl::CheckOf(window_, FileKeyRadio), platform::BST_CHECKED);
    EXPECT_FALSE(hl::IsEnabled(window_, KeyStringEdit));
}

TEST_F(KeyboardTest, SpaceTogglesTheFocusedCheckBox) {
    OpenOnPlainFile();
    ChooseClassicAndString();
    TabTo(UseDescriptionCheck);
    ASSERT_TRUE(hl::PressKey(window_, Key::Space));
    EXPECT_EQ(hl::CheckOf(window_, UseDescriptionCheck), platform::BST_CHECKED);
    EXPECT_TRUE(hl::IsEnabled(window_, DescriptionEdit));
    ASSERT_TRUE(hl::PressKey(window_, Key::Space));
    EXPECT_EQ(hl::CheckOf(window_, UseDescriptionCheck), platform::BST_UNCHECKED);
    EXPECT_FALSE(hl::IsEnabled(window_, DescriptionEdit));
}

// How a job is started from the keyboard: Enter in the key string (the default button), or
// Space on the go button.
struct StartCase {
    const char* name;
    bool spaceOnGo;
};

class KeyboardJobTest : public KeyboardTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(KeyboardJobTest, FocusWaitsInTheInputFieldWhereEnterDoesNoHarm) {
    OpenOnPlainFile();
    ChooseClassicAndString();
    ASSERT_TRUE(hl::Type(window_, KeyStringEdit, "correct horse"));
    if (GetParam().spaceOnGo) {
        TabTo(GoButton);
        ASSERT_TRUE(hl::PressKey(window_, Key::Space));
    } else {
        ASSERT_TRUE(hl::PressKey(window_, Key::Enter));
    }
    ASSERT_TRUE(JobActive());
    EXPECT_EQ(hl::FocusedId(window_), InputPathEdit);
    EXPECT_TRUE(hl::IsEnabled(window_, InputPathEdit));
    // Enter there presses the go button, which is off while the job runs: no second job, no
    // about box, nothing abandoned.
    ASSERT_TRUE(hl::PressKey(window_, Key::Enter));
    hl::Settle();
    EXPECT_EQ(hl::TopDialog(), window_);
    EXPECT_EQ(FinishJobAndAnswer().rfind("Finished XORing in ", 0), 0u);
    EXPECT_TRUE(Exists(Path("data/letter.tdx")));
    // Esc does what the window's cancel does: it closes.
    ASSERT_TRUE(hl::PressKey(window_, Key::Escape));
    EXPECT_EQ(ClosedStatus(), 0);
}

INSTANTIATE_TEST_SUITE_P(Starts, KeyboardJobTest,
                         ::testing::Values(StartCase{"EnterInTheKeyString", false},
                                           StartCase{"SpaceOnGo", true}),
                         [](const ::testing::TestParamInfo<StartCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(KeyboardTest, TheKeyStringShowsOnlyWhenAskedAndStartsMaskedInEveryWindow) {
    OpenOnPlainFile();
    // Off with its field: the String source is not chosen.
    EXPECT_FALSE(hl::ClickRevealControl(window_, KeyStringEdit));
    ChooseClassicAndString();
    ASSERT_TRUE(hl::Type(window_, KeyStringEdit, "correct horse"));
    EXPECT_FALSE(hl::IsRevealed(window_, KeyStringEdit));

    ASSERT_TRUE(hl::ClickRevealControl(window_, KeyStringEdit));
    EXPECT_TRUE(hl::IsRevealed(window_, KeyStringEdit));
    EXPECT_EQ(hl::TextOf(window_, KeyStringEdit), "correct horse");
    // Ctrl+H in the field hides it again, and shows it once more.
    ASSERT_EQ(hl::FocusedId(window_), KeyStringEdit);
    ASSERT_TRUE(hl::PressKey(window_, Key::CtrlH));
    EXPECT_FALSE(hl::IsRevealed(window_, KeyStringEdit));
    ASSERT_TRUE(hl::PressKey(window_, Key::CtrlH));
    EXPECT_TRUE(hl::IsRevealed(window_, KeyStringEdit));
    // Only a masked edit has the control.
    EXPECT_FALSE(hl::ClickRevealControl(window_, DescriptionEdit));

    ASSERT_TRUE(hl::PressKey(window_, Key::Escape));
    ASSERT_EQ(ClosedStatus(), 0);
    OpenOnPlainFile();
    EXPECT_FALSE(hl::IsRevealed(window_, KeyStringEdit));
}

}  // namespace
}  // namespace tandrix::test
