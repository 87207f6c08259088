// The dialog manager's keyboard beyond single keys: where Tab stops in a group of radio
// buttons, what the arrow keys choose from, and where the focus goes when its control can no
// longer hold it.
#include <vector>

#include "window_test_dialog.h"

namespace tandrix::test {
namespace {

using driver::Key;

class DialogKeyboardTest : public WindowTest {};

// Walks Tab from the first tab stop and answers where the focus rested, count times.
std::vector<int> TabWalk(HWND d, Key key, int count) {
    std::vector<int> stops;
    for (int i = 0; i < count; ++i) {
        driver::PressKey(d, key);
        stops.push_back(driver::FocusedId(d));
    }
    return stops;
}

TEST_F(DialogKeyboardTest, TheTickedRadioButtonOfAGroupIsItsOneTabStop) {
    HWND d = Open();
    // The group's buttons have no tab stop in the template; the ticked one takes the keyboard
    // into the group.
    CheckDlgButton(d, kRadioB, BST_CHECKED);
    const std::vector<int> forward = {kNumberEdit, kReadOnlyEdit, kRadioB, kCheck, kCombo};
    EXPECT_EQ(TabWalk(d, Key::Tab, 5), forward);
    const std::vector<int> backward = {kCheck, kRadioB, kReadOnlyEdit};
    EXPECT_EQ(TabWalk(d, Key::ShiftTab, 3), backward);

    // A ticked button that is disabled leaves the group to the template's tab stops (none).
    EnableWindow(GetDlgItem(d, kRadioB), FALSE);
    SetFocus(GetDlgItem(d, kReadOnlyEdit));
    driver::PressKey(d, Key::Tab);
    EXPECT_EQ(driver::FocusedId(d), kCheck);
}

TEST_F(DialogKeyboardTest, ArrowsFromARadioButtonChooseAmongTheRadioButtonsOfItsGroup) {
    HWND d = Open();
    CheckDlgButton(d, kOtherRadio, BST_CHECKED);
    CheckDlgButton(d, kRadioC, BST_CHECKED);
    SetFocus(GetDlgItem(d, kRadioC));
    recorder_.Take();
    // From the last of the three, Down wraps to the first: the label and the radio button of
    // the next group are not the group's.
    EXPECT_TRUE(driver::PressKey(d, Key::Down));
    EXPECT_EQ(driver::FocusedId(d), kRadioA);
    EXPECT_EQ(driver::CheckOf(d, kRadioA), BST_CHECKED);
    EXPECT_EQ(driver::CheckOf(d, kRadioC), BST_UNCHECKED);
    EXPECT_EQ(driver::CheckOf(d, kOtherRadio), BST_CHECKED);
    const std::vector<Event> expected = {{WM_COMMAND, kRadioA, BN_CLICKED}};
    EXPECT_EQ(recorder_.Commands(), expected);
}

struct LostFocusCase {
    const char* name;
    int focused;
    std::function<void(HWND)> change;
    int focusAfter;
};

class DialogLostFocusTest : public DialogKeyboardTest,
                            public ::testing::WithParamInterface<LostFocusCase> {};

TEST_P(DialogLostFocusTest, TheFocusMovesToTheFirstTabStop) {
    const LostFocusCase& c = GetParam();
    HWND d = Open();
    SetFocus(GetDlgItem(d, c.focused));
    ASSERT_EQ(driver::FocusedId(d), c.focused);
    c.change(d);
    EXPECT_EQ(driver::FocusedId(d), c.focusAfter) << c.name;
}

const LostFocusCase kLostFocusCases[] = {
    {"ADisabledButton", kOtherButton,
     [](HWND d) { EnableWindow(GetDlgItem(d, kOtherButton), FALSE); }, kNameEdit},
    {"AHiddenButton", kOtherButton,
     [](HWND d) { ShowWindow(GetDlgItem(d, kOtherButton), SW_HIDE); }, kNameEdit},
    {"TheFirstTabStopDisabledGoesToTheNext", kNameEdit,
     [](HWND d) { EnableWindow(GetDlgItem(d, kNameEdit), FALSE); }, kNumberEdit},
    {"AnotherControlDisabledLeavesTheFocus", kCheck,
     [](HWND d) { EnableWindow(GetDlgItem(d, kOtherButton), FALSE); }, kCheck},
};

INSTANTIATE_TEST_SUITE_P(Changes, DialogLostFocusTest, ::testing::ValuesIn(kLostFocusCases),
                         [](const ::testing::TestParamInfo<LostFocusCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace tandrix::test
