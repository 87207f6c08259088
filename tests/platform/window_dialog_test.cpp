// The dialog manager through the headless driver: keys, focus, radio groups, notifications,
// control messages, timers, drops, the system menu, owners and threads.
#include <atomic>
#include <condition_variable>
#include <cstring>

#include "platform/window/window_model.h"
#include "platform/window_test_dialog.h"

namespace tandrix::test {
namespace {

using driver::Key;

// Runs dialogs through the Win32-style calls and plays the user through the driver, then compares
// what the dialog procedure was sent with what the dialog shows. Open brings up a dialog,
// recorder_ notes its messages and carries the switches and hooks that steer its answers, and
// Result gives the value the dialog ended with. Hooks and answers that matter while the dialog
// opens must be set before Open. Take hands over the events so far and empties the list, so tests
// call it to drop the opening messages before the action they measure.
class DialogTest : public WindowTest {};

TEST_F(DialogTest, OpensWithTemplateStateAndFocusOnFirstTabStop) {
    HWND d = Open();
    EXPECT_EQ(driver::Title(d), "Test Dialog");
    EXPECT_EQ(driver::TemplateOf(d), kTestTemplate);
    EXPECT_EQ(driver::TextOf(d, kOkButton), "OK");
    EXPECT_EQ(driver::TextOf(d, kReadOnlyEdit), "fixed");
    EXPECT_TRUE(driver::IsEnabled(d, kNameEdit));
    EXPECT_TRUE(driver::IsVisible(d, kProgress));
    EXPECT_EQ(driver::FocusedId(d), kNameEdit);
    EXPECT_FALSE(driver::IsTopmost(d));
    // 10, 10; 100 x 12 dialog units at 6 x 13 pixels per 4 x 8 units.
    const RECT r = driver::RectOf(d, kNameEdit);
    // Across, 10 * 6 / 4 = 15 and 100 * 6 / 4 = 150. Down, 10 * 13 / 8 = 16.25 becomes 16 and 12 *
    // 13 / 8 = 19.5 becomes 20, so sizes are rounded to the nearest pixel, not cut.
    EXPECT_EQ(r.left, 15);
    EXPECT_EQ(r.top, 16);
    EXPECT_EQ(r.right - r.left, 150);
    EXPECT_EQ(r.bottom - r.top, 20);
    EXPECT_TRUE(driver::Click(d, kCancelButton));
    EXPECT_EQ(Result(), IDCANCEL);
}

TEST_F(DialogTest, InitAnsweringFalseLeavesTheFocusAlone) {
    // Answering FALSE to WM_INITDIALOG tells the dialog manager not to set the focus itself.
    recorder_.initAnswer = FALSE;
    HWND d = Open();
    // -2 stands for no focused control; -1 would not do, as it is the id that labels and icons
    // carry.
    EXPECT_EQ(driver::FocusedId(d), -2);
    // Escape belongs to the dialog and not to a control, so it works without any focus.
    EXPECT_TRUE(driver::PressKey(d, Key::Escape));
    EXPECT_EQ(Result(), IDCANCEL);
}

TEST_F(DialogTest, MessagesArriveInOrderAndDestroyComesLast) {
    HWND d = Open();
    driver::Click(d, kOkButton);
    EXPECT_EQ(Result(), IDOK);
    // The edit loses the focus before the button reports its click. The button itself sends no
    // focus notification, so nothing stands between the click and WM_DESTROY.
    const std::vector<Event> expected = {{WM_INITDIALOG, 0, 0},
                                         {WM_COMMAND, kNameEdit, EN_SETFOCUS},
                                         {WM_COMMAND, kNameEdit, EN_KILLFOCUS},
                                         {WM_COMMAND, kOkButton, BN_CLICKED},
                                         {WM_DESTROY, 0, 0}};
    EXPECT_EQ(recorder_.Take(), expected);
}

// The dialog manager's keys: what each sends, from where the focus is.
struct KeyCase {
    const char* name;
    int focus;  // control clicked first (0: none, the focus stays on the first tab stop)
    std::vector<int> disabled;
    Key key;
    std::vector<Event> commands;  // the WM_COMMANDs that follow the key
};

class DialogKeyTest : public DialogTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(DialogKeyTest, SendsTheDialogManagersCommands) {
    const KeyCase& c = GetParam();
    // With endOnCancel off the dialog survives Escape and Alt+F4, so a case sees the bare command
    // without the messages of closing.
    recorder_.endOnCancel = false;
    HWND d = Open();
    for (int id : c.disabled) EnableWindow(GetDlgItem(d, id), FALSE);
    if (c.focus != 0)
        SetFocus(GetDlgItem(d, c.focus));
    // Drops the events of the opening and of the focus change above, leaving only what the key
    // causes.
    recorder_.Take();
    EXPECT_TRUE(driver::PressKey(d, c.key));
    std::vector<Event> commands;
    for (const Event& e : recorder_.Commands()) {
        // Focus notifications are left out, since a key such as Tab moves the focus between edits
        // and would send them. "Sends nothing" in the table therefore means nothing besides these.
        if (e.code != EN_SETFOCUS && e.code != EN_KILLFOCUS && e.code != CBN_SETFOCUS &&
            e.code != CBN_KILLFOCUS) {
            commands.push_back(e);
        }
    }
    EXPECT_EQ(commands, c.commands) << c.name;
}

// A focus of 0 leaves the focus on the name edit, which is what the cases for Enter and Space in
// an edit rest on. Cases with no commands still expect PressKey to answer true: the key is
// accepted, it just has no effect that the dialog procedure hears of.
const KeyCase kKeyCases[] = {
    {"escape sends cancel", 0, {}, Key::Escape, {{WM_COMMAND, IDCANCEL, BN_CLICKED}}},
    {"escape with cancel disabled does nothing", 0, {kCancelButton}, Key::Escape, {}},
    {"enter in an edit presses the default button",
     0,
     {},
     Key::Enter,
     {{WM_COMMAND, kOkButton, BN_CLICKED}}},
    {"enter on a push button presses that button",
     kOtherButton,
     {},
     Key::Enter,
     {{WM_COMMAND, kOtherButton, BN_CLICKED}}},
    {"enter with the default button disabled does nothing", 0, {kOkButton}, Key::Enter, {}},
    {"space presses the focused button",
     kOtherButton,
     {},
     Key::Space,
     {{WM_COMMAND, kOtherButton, BN_CLICKED}}},
    {"space in an edit does nothing", 0, {}, Key::Space, {}},
    {"space ticks the focused check box",
     kCheck,
     {},
     Key::Space,
     {{WM_COMMAND, kCheck, BN_CLICKED}}},
    {"alt+f4 closes as cancel", 0, {}, Key::AltF4, {{WM_COMMAND, IDCANCEL, BN_CLICKED}}},
    {"down in a group of radio buttons ticks the next",
     kRadioA,
     {},
     Key::Down,
     {{WM_COMMAND, kRadioB, BN_CLICKED}}},
    {"up wraps inside the group", kRadioA, {}, Key::Up, {{WM_COMMAND, kRadioC, BN_CLICKED}}},
    {"down skips a disabled radio button",
     kRadioA,
     {kRadioB},
     Key::Down,
     {{WM_COMMAND, kRadioC, BN_CLICKED}}},
    {"tab sends nothing", 0, {}, Key::Tab, {}},
};

INSTANTIATE_TEST_SUITE_P(Keys, DialogKeyTest, ::testing::ValuesIn(kKeyCases));

TEST_F(DialogTest, AltF4AndCloseBoxGoThroughTheSystemCommand) {
    recorder_.endOnCancel = false;
    HWND d = Open();
    recorder_.Take();
    EXPECT_TRUE(driver::ClickCloseBox(d));
    // The close box takes three steps: the system command, then WM_CLOSE from its default
    // handling, then the cancel command from the default handling of WM_CLOSE. A procedure may
    // step in at any of them, so the order is checked in full.
    const std::vector<Event> expected = {{WM_SYSCOMMAND, static_cast<int>(SC_CLOSE), 0},
                                         {WM_CLOSE, 0, 0},
                                         {WM_COMMAND, IDCANCEL, BN_CLICKED}};
    EXPECT_EQ(recorder_.Take(), expected);
}

TEST_F(DialogTest, TabWalksTheEnabledVisibleTabStopsAndWraps) {
    HWND d = Open();
    // One tab stop is disabled and another hidden, so the walk has to pass over both kinds.
    EnableWindow(GetDlgItem(d, kNumberEdit), FALSE);
    ShowWindow(GetDlgItem(d, kOtherButton), SW_HIDE);
    // The walk starts on the name edit and comes back to it as the last entry, which shows the
    // wrap. The radio buttons are not part of it.
    const int forward[] = {kReadOnlyEdit, kCheck, kCombo, kOkButton, kCancelButton, kNameEdit};
    for (int expected : forward) {
        driver::PressKey(d, Key::Tab);
        EXPECT_EQ(driver::FocusedId(d), expected);
    }
    // Going back from the first stop wraps to the last one, the cancel button.
    driver::PressKey(d, Key::ShiftTab);
    EXPECT_EQ(driver::FocusedId(d), kCancelButton);
}

TEST_F(DialogTest, AutomaticRadioButtonTicksItselfAndUnticksItsGroupOnly) {
    HWND d = Open();
    // Ticks set by the program send no command and leave other buttons alone, so one button in
    // each group can be prepared this way before the click.
    CheckDlgButton(d, kRadioA, BST_CHECKED);
    CheckDlgButton(d, kOtherRadio, BST_CHECKED);
    recorder_.Take();
    EXPECT_TRUE(driver::Click(d, kRadioB));
    EXPECT_EQ(driver::CheckOf(d, kRadioA), BST_UNCHECKED);
    EXPECT_EQ(driver::CheckOf(d, kRadioB), BST_CHECKED);
    EXPECT_EQ(driver::CheckOf(d, kRadioC), BST_UNCHECKED);
    // The label starts a new group, so the radio button after it keeps its tick.
    EXPECT_EQ(driver::CheckOf(d, kOtherRadio), BST_CHECKED);
    // Clicking the ticked one again keeps it ticked and still sends the command.
    EXPECT_TRUE(driver::Click(d, kRadioB));
    EXPECT_EQ(driver::CheckOf(d, kRadioB), BST_CHECKED);
    // The edit loses the focus only once, at the first click; the second click finds the focus
    // already on the radio button. The button that loses its tick sends nothing.
    const std::vector<Event> expected = {{WM_COMMAND, kNameEdit, EN_KILLFOCUS},
                                         {WM_COMMAND, kRadioB, BN_CLICKED},
                                         {WM_COMMAND, kRadioB, BN_CLICKED}};
    EXPECT_EQ(recorder_.Commands(), expected);
}

TEST_F(DialogTest, CheckDlgButtonSetsOnlyThatButton) {
    HWND d = Open();
    CheckDlgButton(d, kRadioA, BST_CHECKED);
    // Two buttons of one group can be ticked at once this way. Keeping a single tick is the work
    // of a click, not of CheckDlgButton.
    CheckDlgButton(d, kRadioB, BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(d, kRadioA), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(d, kRadioB), BST_CHECKED);
    CheckDlgButton(d, kRadioA, BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(d, kRadioA), BST_UNCHECKED);
    recorder_.Take();
    // An automatic check box flips at each click, so two clicks bring it back to where it was.
    EXPECT_TRUE(driver::Click(d, kCheck));
    EXPECT_EQ(driver::CheckOf(d, kCheck), BST_CHECKED);
    EXPECT_TRUE(driver::Click(d, kCheck));
    EXPECT_EQ(driver::CheckOf(d, kCheck), BST_UNCHECKED);
}

// What each user action sends, and what it leaves behind.
struct ActionCase {
    const char* name;
    std::function<bool(HWND)> act;
    // What act must answer: whether the driver let the user do all of it. A case may be refused
    // and still send commands for the part that went through.
    bool accepted;
    std::vector<Event> commands;
    // An optional look at the dialog afterwards; nullptr makes the function empty, and the test
    // then skips it.
    std::function<void(HWND)> check;
};

class DialogActionTest : public DialogTest, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(DialogActionTest, SendsItsNotifications) {
    const ActionCase& c = GetParam();
    recorder_.endOnCancel = false;
    HWND d = Open();
    HWND combo = GetDlgItem(d, kCombo);
    // The list holds "zero" and "one" with the first selected, so picking item 1 is a change,
    // picking item 0 is none, and item 2 does not exist.
    SendMessageA(combo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("zero"));
    SendMessageA(combo, CB_INSERTSTRING, 1, reinterpret_cast<LPARAM>("one"));
    SendMessageA(combo, CB_SETCURSEL, 0, 0);
    SetFocus(GetDlgItem(d, kOtherButton));  // a button: no focus notifications of its own
    // Everything up to here is preparation, including the focus notifications of the edit, and
    // must not show up among the case's commands.
    recorder_.Take();
    EXPECT_EQ(c.act(d), c.accepted) << c.name;
    EXPECT_EQ(recorder_.Commands(), c.commands) << c.name;
    if (c.check)
        c.check(d);
}

// Edits send one EN_CHANGE for each character taken. "1a2" in the digits-only edit gives two
// changes and the text "12", and the answer is false because the letter was refused. Text set by
// the program sends EN_CHANGE for a single-line edit but not for a multi-line one. A refused click
// or pick sends nothing at all, not even a focus change, while a read-only edit still takes the
// focus.
const ActionCase kActionCases[] = {
    {"click on a push button",
     [](HWND d) { return driver::Click(d, kCancelButton); },
     true,
     {{WM_COMMAND, kCancelButton, BN_CLICKED}},
     nullptr},
    {"click on a disabled button is refused",
     [](HWND d) {
         EnableWindow(GetDlgItem(d, kCancelButton), FALSE);
         return driver::Click(d, kCancelButton);
     },
     false,
     {},
     nullptr},
    {"click on a hidden button is refused",
     [](HWND d) {
         ShowWindow(GetDlgItem(d, kCancelButton), SW_HIDE);
         return driver::Click(d, kCancelButton);
     },
     false,
     {},
     nullptr},
    {"click on a label or an icon does nothing",
     [](HWND d) { return driver::Click(d, -1); },
     true,
     {},
     nullptr},
    {"typing into an edit",
     [](HWND d) { return driver::Type(d, kNameEdit, "ab"); },
     true,
     {{WM_COMMAND, kNameEdit, EN_SETFOCUS},
      {WM_COMMAND, kNameEdit, EN_CHANGE},
      {WM_COMMAND, kNameEdit, EN_CHANGE}},
     [](HWND d) { EXPECT_EQ(driver::TextOf(d, kNameEdit), "ab"); }},
    {"a digits-only edit refuses letters",
     [](HWND d) { return driver::Type(d, kNumberEdit, "1a2"); },
     false,
     {{WM_COMMAND, kNumberEdit, EN_SETFOCUS},
      {WM_COMMAND, kNumberEdit, EN_CHANGE},
      {WM_COMMAND, kNumberEdit, EN_CHANGE}},
     [](HWND d) { EXPECT_EQ(driver::TextOf(d, kNumberEdit), "12"); }},
    {"a read-only edit takes nothing",
     [](HWND d) { return driver::Type(d, kReadOnlyEdit, "x"); },
     false,
     {{WM_COMMAND, kReadOnlyEdit, EN_SETFOCUS}},
     [](HWND d) { EXPECT_EQ(driver::TextOf(d, kReadOnlyEdit), "fixed"); }},
    {"backspace removes the last character",
     [](HWND d) {
         SetDlgItemTextA(d, kNameEdit, "abc");
         SetFocus(GetDlgItem(d, kNameEdit));
         // Setting the text and the focus has already sent notifications, so they are dropped here
         // to leave only the backspace's change. These functions capture nothing and stand outside
         // the fixture, hence the global pointer to the recorder.
         g_recorder->Take();
         return driver::PressKey(d, Key::Backspace);
     },
     true,
     {{WM_COMMAND, kNameEdit, EN_CHANGE}},
     [](HWND d) { EXPECT_EQ(driver::TextOf(d, kNameEdit), "ab"); }},
    {"the program setting a single-line edit's text",
     [](HWND d) { return SetDlgItemTextA(d, kNameEdit, "set") == TRUE; },
     true,
     {{WM_COMMAND, kNameEdit, EN_CHANGE}},
     nullptr},
    {"the program setting a multi-line edit's text",
     [](HWND d) { return SetDlgItemTextA(d, kNotesEdit, "set") == TRUE; },
     true,
     {},
     [](HWND d) { EXPECT_EQ(driver::TextOf(d, kNotesEdit), "set"); }},
    {"picking another item of a drop-down list",
     [](HWND d) { return driver::SelectItem(d, kCombo, 1); },
     true,
     {{WM_COMMAND, kCombo, CBN_SETFOCUS},
      {WM_COMMAND, kCombo, CBN_DROPDOWN},
      {WM_COMMAND, kCombo, CBN_CLOSEUP},
      {WM_COMMAND, kCombo, CBN_SELCHANGE}},
     [](HWND d) {
         // The selection and the text shown in the closed list must change together.
         EXPECT_EQ(driver::Selection(d, kCombo), 1);
         EXPECT_EQ(driver::TextOf(d, kCombo), "one");
     }},
    {"picking the selected item again changes nothing",
     [](HWND d) { return driver::SelectItem(d, kCombo, 0); },
     true,
     {{WM_COMMAND, kCombo, CBN_SETFOCUS},
      {WM_COMMAND, kCombo, CBN_DROPDOWN},
      {WM_COMMAND, kCombo, CBN_CLOSEUP}},
     nullptr},
    {"opening a list without a pick",
     [](HWND d) { return driver::OpenDropDown(d, kCombo); },
     true,
     {{WM_COMMAND, kCombo, CBN_SETFOCUS},
      {WM_COMMAND, kCombo, CBN_DROPDOWN},
      {WM_COMMAND, kCombo, CBN_CLOSEUP}},
     nullptr},
    {"picking an item that does not exist is refused",
     [](HWND d) { return driver::SelectItem(d, kCombo, 2); },
     false,
     {},
     nullptr},
    {"down on a focused list selects the next item",
     [](HWND d) {
         SetFocus(GetDlgItem(d, kCombo));
         // Drops the list's CBN_SETFOCUS. The key then moves the selection from 0 to 1 without
         // opening the list, so only CBN_SELCHANGE follows.
         g_recorder->Take();
         return driver::PressKey(d, Key::Down);
     },
     true,
     {{WM_COMMAND, kCombo, CBN_SELCHANGE}},
     [](HWND d) { EXPECT_EQ(driver::Selection(d, kCombo), 1); }},
    {"leaving a list",
     [](HWND d) {
         SetFocus(GetDlgItem(d, kCombo));
         // With the focus already on the list and its notification dropped, the click shows that
         // the list reports losing the focus before the check box reports its click.
         g_recorder->Take();
         return driver::Click(d, kCheck);
     },
     true,
     {{WM_COMMAND, kCombo, CBN_KILLFOCUS}, {WM_COMMAND, kCheck, BN_CLICKED}},
     nullptr},
};

INSTANTIATE_TEST_SUITE_P(Actions, DialogActionTest, ::testing::ValuesIn(kActionCases));

TEST_F(DialogTest, InputToADisabledDialogIsRefused) {
    recorder_.endOnCancel = false;
    HWND d = Open();
    // Disabling the dialog itself is what a modal box does to its owner. The controls stay
    // enabled, yet clicks, keys and typing must all be turned away.
    EnableWindow(d, FALSE);
    recorder_.Take();
    EXPECT_FALSE(driver::Click(d, kOkButton));
    EXPECT_FALSE(driver::PressKey(d, Key::Escape));
    EXPECT_FALSE(driver::Type(d, kNameEdit, "x"));
    EXPECT_TRUE(recorder_.Commands().empty());
    // Enabling the dialog again is enough to make it usable; nothing of the refused input is left
    // over.
    EnableWindow(d, TRUE);
    EXPECT_TRUE(driver::Click(d, kOkButton));
    EXPECT_EQ(Result(), IDOK);
}

// GetDlgItemInt: leading blanks, then digits only; a sign only when signed.
struct NumberCase {
    const char* text;
    BOOL isSigned;
    BOOL translated;
    UINT value;
};

TEST_F(DialogTest, GetDlgItemIntReadsOnlyWholeNumbers) {
    // The limits lie one step apart: 4294967295 is the largest unsigned value and 4294967296 is
    // too big, and 2147483648 is one above the largest signed value. A failure always goes with
    // the value 0, so only the flag tells it from a real zero.
    const NumberCase cases[] = {
        {"", FALSE, FALSE, 0},
        {"12", FALSE, TRUE, 12},
        {"  7", FALSE, TRUE, 7},
        {"12a", FALSE, FALSE, 0},
        {"-3", FALSE, FALSE, 0},
        {"-3", TRUE, TRUE, static_cast<UINT>(-3)},
        {"4294967295", FALSE, TRUE, 4294967295u},
        {"4294967296", FALSE, FALSE, 0},
        {"2147483648", TRUE, FALSE, 0},
        {" ", FALSE, FALSE, 0},
    };
    HWND d = Open();
    for (const NumberCase& c : cases) {
        SetDlgItemTextA(d, kNameEdit, c.text);
        // 2 is neither TRUE nor FALSE, so the check below fails if the call leaves the flag
        // unwritten.
        BOOL translated = 2;
        EXPECT_EQ(GetDlgItemInt(d, kNameEdit, &translated, c.isSigned), c.value) << c.text;
        EXPECT_EQ(translated, c.translated) << c.text;
    }
    // The last argument decides how the same 32 bits are shown: 4000000000 does not fit a signed
    // int and must come out positive, while the unsigned form of -5 must come out with its sign.
    SetDlgItemInt(d, kNameEdit, 4000000000u, FALSE);
    EXPECT_EQ(driver::TextOf(d, kNameEdit), "4000000000");
    SetDlgItemInt(d, kNameEdit, static_cast<UINT>(-5), TRUE);
    EXPECT_EQ(driver::TextOf(d, kNameEdit), "-5");
}

TEST_F(DialogTest, GetDlgItemTextCutsToTheBufferAndAnswersTheLength) {
    HWND d = Open();
    SetDlgItemTextA(d, kNameEdit, "abcdef");
    // Filled with 'x' so that the terminator has to come from the call. The size counts the
    // terminator, which leaves room for three of the six characters, and the answer is the number
    // copied.
    char buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(GetDlgItemTextA(d, kNameEdit, buffer, 4), 3u);
    EXPECT_STREQ(buffer, "abc");
    char big[16];
    EXPECT_EQ(GetDlgItemTextA(d, kNameEdit, big, 16), 6u);
    EXPECT_STREQ(big, "abcdef");
    // An id that no control has gives length 0 and also empties the buffer, which still held
    // "abcdef" from the call before.
    EXPECT_EQ(GetDlgItemTextA(d, 999, big, 16), 0u);
    EXPECT_STREQ(big, "");
}

TEST_F(DialogTest, ComboMessagesKeepInsertedPositions) {
    HWND d = Open();
    HWND combo = GetDlgItem(d, kCombo);
    auto insert = [&](int index, const char* text) {
        return SendMessageA(combo, CB_INSERTSTRING, static_cast<WPARAM>(index),
                            reinterpret_cast<LPARAM>(text));
    };
    // "b" goes in, "a" pushes it to 1, -1 appends "d" at 2, and "c" at 2 pushes "d" to 3. Index 9
    // lies beyond the four items and is refused without changing the list.
    EXPECT_EQ(insert(0, "b"), 0);
    EXPECT_EQ(insert(0, "a"), 0);
    EXPECT_EQ(insert(-1, "d"), 2);
    EXPECT_EQ(insert(2, "c"), 2);
    EXPECT_EQ(insert(9, "x"), CB_ERR);
    EXPECT_EQ(driver::Items(d, kCombo), (std::vector<std::string>{"a", "b", "c", "d"}));
    // Inserting items selects none of them; the selection stays empty until it is set.
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 2, 0), 2);
    char text[8];
    GetDlgItemTextA(d, kCombo, text, 8);
    EXPECT_STREQ(text, "c");
    EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 4);
    // An index out of range does more than fail: it also clears the selection that was on item 2.
    EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 7, 0), CB_ERR);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    // Selects an item first, so the checks after the reset show that the selection and the text go
    // away along with the items.
    SendMessageA(combo, CB_SETCURSEL, 1, 0);
    EXPECT_EQ(SendMessageA(combo, CB_RESETCONTENT, 0, 0), TRUE);
    EXPECT_TRUE(driver::Items(d, kCombo).empty());
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    GetDlgItemTextA(d, kCombo, text, 8);
    EXPECT_STREQ(text, "");
}

TEST_F(DialogTest, ProgressBarKeepsItsPositionInsideItsRange) {
    HWND d = Open();
    HWND bar = GetDlgItem(d, kProgress);
    // PBM_SETPOS answers the position before the call, so the first gives 0 and the second 40. No
    // range is set here, so the bar's default of 0 to 100 holds, and 150 ends up as 100.
    EXPECT_EQ(SendMessageA(bar, PBM_SETPOS, 40, 0), 0);
    EXPECT_EQ(SendMessageA(bar, PBM_SETPOS, 100, 0), 40);
    EXPECT_EQ(driver::ProgressOf(d, kProgress), 100);
    SendMessageA(bar, PBM_SETPOS, 150, 0);
    EXPECT_EQ(driver::ProgressOf(d, kProgress), 100);
}

TEST_F(DialogTest, ShowEnableAndMoveReachTheModel) {
    HWND d = Open();
    HWND bar = GetDlgItem(d, kProgress);
    // The answers tell the state before the call, not success. ShowWindow answers whether the
    // window was visible, and EnableWindow whether it was disabled, so enabling a disabled bar
    // gives TRUE.
    EXPECT_EQ(ShowWindow(bar, SW_HIDE), TRUE);
    EXPECT_FALSE(driver::IsVisible(d, kProgress));
    EXPECT_EQ(ShowWindow(bar, SW_SHOW), FALSE);
    EXPECT_TRUE(driver::IsVisible(d, kProgress));
    EXPECT_EQ(EnableWindow(bar, FALSE), FALSE);
    EXPECT_EQ(EnableWindow(bar, TRUE), TRUE);
    // MoveWindow takes a width and a height while RECT holds edges: 5 + 290 = 295 and 190 + 140 =
    // 330.
    EXPECT_TRUE(MoveWindow(GetDlgItem(d, kNotesEdit), 5, 190, 290, 140, TRUE));
    const RECT r = driver::RectOf(d, kNotesEdit);
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.top, 190);
    EXPECT_EQ(r.right, 295);
    EXPECT_EQ(r.bottom, 330);
    SetWindowTextA(d, "Working");
    EXPECT_EQ(driver::Title(d), "Working");
}

TEST_F(DialogTest, TimersFireOnlyWhileSet) {
    HWND d = Open();
    // No test waits for the period to pass. The driver fires a timer on request and refuses when
    // no timer with that id is set, as with id 2 below.
    EXPECT_EQ(SetTimer(d, 1, 500, nullptr), 1u);
    EXPECT_EQ(driver::Timers(d), std::vector<UINT_PTR>{1});
    EXPECT_EQ(driver::TimerPeriod(d, 1), 500u);
    recorder_.Take();
    EXPECT_TRUE(driver::FireTimer(d, 1));
    EXPECT_TRUE(driver::FireTimer(d, 1));
    EXPECT_FALSE(driver::FireTimer(d, 2));
    const std::vector<Event> twice = {{WM_TIMER, 1, 0}, {WM_TIMER, 1, 0}};
    EXPECT_EQ(recorder_.Take(), twice);
    // Setting an id that is already in use replaces its period and does not add a second timer, so
    // a single KillTimer removes it and the next one fails.
    SetTimer(d, 1, 250, nullptr);
    EXPECT_EQ(driver::TimerPeriod(d, 1), 250u);
    EXPECT_TRUE(KillTimer(d, 1));
    EXPECT_FALSE(KillTimer(d, 1));
    EXPECT_FALSE(driver::FireTimer(d, 1));
    EXPECT_TRUE(recorder_.Take().empty());
}

TEST_F(DialogTest, TimerKilledInItsOwnHandlerDoesNotFireAgain) {
    // The timer goes away while its own message is still being handled, and the first FireTimer
    // must still come back as done.
    recorder_.onTimer = [](HWND d, WPARAM id) { KillTimer(d, id); };
    HWND d = Open();
    SetTimer(d, 7, 100, nullptr);
    EXPECT_TRUE(driver::FireTimer(d, 7));
    EXPECT_FALSE(driver::FireTimer(d, 7));
}

TEST_F(DialogTest, DroppedFilesAreReadWhileTheDropIsHandled) {
    std::vector<std::string> seen;
    UINT count = 0;
    UINT cutLength = 0;
    std::string cut;
    HDROP kept = nullptr;
    // The handler writes to the locals above through references, so the test reads them only after
    // DropFiles has returned.
    recorder_.onDrop = [&](HWND, HDROP drop) {
        kept = drop;
        // The index 0xFFFFFFFF asks for the number of files and copies no path.
        count = DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            char path[600];
            DragQueryFileA(drop, i, path, sizeof path);
            seen.push_back(path);
        }
        // Five bytes hold four characters and the terminator, so "/data/a.txt" is cut to "/dat"
        // and the answer is 4, the length copied.
        char small[5];
        cutLength = DragQueryFileA(drop, 0, small, sizeof small);
        cut = small;
    };
    HWND d = Open();
    EXPECT_TRUE(driver::DropFiles(d, {"/data/a.txt", "/keys/k.bin", "/data/b.txt"}));
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(seen, (std::vector<std::string>{"/data/a.txt", "/keys/k.bin", "/data/b.txt"}));
    EXPECT_EQ(cut, "/dat");
    EXPECT_EQ(cutLength, 4u);
    // After the message the drop is gone.
    char path[600];
    // The handle was kept on purpose: once the message is over it must answer 0, so a handler has
    // to copy the paths it wants to keep. A drop without any files is refused.
    EXPECT_EQ(DragQueryFileA(kept, 0, path, sizeof path), 0u);
    EXPECT_FALSE(driver::DropFiles(d, {}));
}

TEST_F(DialogTest, DialogWithoutAcceptFilesRefusesDrops) {
    // This template neither accepts files nor has a system menu, so the drop, the close box and
    // GetSystemMenu all have to fail on it.
    HWND d = Open(kPlainTemplate);
    EXPECT_FALSE(driver::DropFiles(d, {"/data/a.txt"}));
    EXPECT_TRUE(recorder_.Take().size() >= 1);  // only the opening
    EXPECT_FALSE(driver::ClickCloseBox(d));     // no system menu, no close box
    EXPECT_TRUE(driver::SystemMenu(d).empty());
    EXPECT_EQ(GetSystemMenu(d, FALSE), nullptr);
}

TEST_F(DialogTest, SystemMenuGetsAppendedEntriesAndSendsTheirCommands) {
    recorder_.handleSysCommand = true;
    recorder_.endOnCancel = false;
    HWND d = Open();
    // With TRUE the call puts back the standard menu and answers null, so the handle for appending
    // has to come from a call with FALSE.
    EXPECT_EQ(GetSystemMenu(d, TRUE), nullptr);
    HMENU menu = GetSystemMenu(d, FALSE);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(AppendMenuA(menu, MF_SEPARATOR, 0, nullptr));
    EXPECT_TRUE(AppendMenuA(menu, MF_STRING, 5000, "On Top Toggle"));
    std::vector<driver::MenuEntry> entries = driver::SystemMenu(d);
    // Stops the test here if the menu is too short, because the next line counts back two entries
    // from its end.
    ASSERT_GE(entries.size(), 2u);
    EXPECT_TRUE(entries[entries.size() - 2].separator);
    EXPECT_EQ(entries.back().id, 5000u);
    EXPECT_EQ(entries.back().text, "On Top Toggle");
    recorder_.Take();
    EXPECT_TRUE(driver::ChooseSystemMenu(d, 5000));
    // An id that is not in the menu is refused and sends nothing, which is why 5001 is missing
    // from the expected events below.
    EXPECT_FALSE(driver::ChooseSystemMenu(d, 5001));
    EXPECT_TRUE(driver::ChooseSystemMenu(d, SC_MINIMIZE));
    EXPECT_TRUE(driver::IsMinimised(d));
    EXPECT_TRUE(driver::ChooseSystemMenu(d, SC_RESTORE));
    EXPECT_FALSE(driver::IsMinimised(d));
    const std::vector<Event> expected = {{WM_SYSCOMMAND, 5000, 0},
                                         {WM_SYSCOMMAND, static_cast<int>(SC_MINIMIZE), 0},
                                         {WM_SYSCOMMAND, static_cast<int>(SC_RESTORE), 0}};
    EXPECT_EQ(recorder_.Take(), expected);
    // Reverting restores the standard menu without the appended entries.
    GetSystemMenu(d, TRUE);
    for (const driver::MenuEntry& e : driver::SystemMenu(d)) EXPECT_NE(e.id, 5000u);
}

TEST_F(DialogTest, TopmostBandFollowsSetWindowPos) {
    HWND d = Open();
    // With these flags the size and position stay as they are and the four zeros are ignored; only
    // the place in the window order changes.
    const UINT flags = SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE;
    EXPECT_TRUE(SetWindowPos(d, HWND_TOPMOST, 0, 0, 0, 0, flags));
    EXPECT_TRUE(driver::IsTopmost(d));
    EXPECT_TRUE(SetWindowPos(d, HWND_NOTOPMOST, 0, 0, 0, 0, flags));
    EXPECT_FALSE(driver::IsTopmost(d));
}

TEST_F(DialogTest, FontsLiveUntilDeletedAndControlsKeepDrawingWithThem) {
    HWND d = Open();
    // Fonts are counted against this starting value, so any font that is already alive does not
    // upset the checks.
    const int before = driver::LiveFonts();
    HFONT font = CreateFontA(20, 0, 0, 0, 50, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    EXPECT_EQ(driver::LiveFonts(), before + 1);
    // Before WM_SETFONT no font counts as set, but the control still has a face to draw with, "MS
    // Sans Serif".
    EXPECT_FALSE(driver::FontOf(d, kNameEdit).set);
    EXPECT_EQ(driver::FontOf(d, kNameEdit).face, "MS Sans Serif");
    SendMessageA(GetDlgItem(d, kNameEdit), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    // The font is deleted while the edit still uses it. The second delete fails because the handle
    // is already gone, and the count is back where it began, yet the edit keeps the face, height
    // and weight read below.
    EXPECT_TRUE(DeleteObject(font));
    EXPECT_FALSE(DeleteObject(font));
    EXPECT_EQ(driver::LiveFonts(), before);
    const driver::FontSeen seen = driver::FontOf(d, kNameEdit);
    EXPECT_TRUE(seen.set);
    EXPECT_EQ(seen.face, "Arial");
    EXPECT_EQ(seen.height, 20);
    EXPECT_EQ(seen.weight, 50);
}

TEST_F(DialogTest, TooltipShowsTheTextGivenLast) {
    HWND d = Open();
    // Window class names are compared without regard to case, so this spelling finds the tooltip
    // class. A "Button" asked for in the same way gives null.
    HWND tips = CreateWindowExA(WS_EX_TOPMOST, "Tooltips_class32", nullptr, TTS_ALWAYSTIP,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                                nullptr, nullptr, nullptr);
    ASSERT_NE(tips, nullptr);
    EXPECT_EQ(
        CreateWindowExA(0, "Button", nullptr, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr),
        nullptr);
    auto add = [&](int id, const char* text) {
        TOOLINFOA info;
        info.cbSize = 44;
        info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        info.hwnd = GetDlgItem(d, id);
        // TTF_IDISHWND says that uId holds a window handle and not a number, so the control's own
        // handle goes in here as well.
        info.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(d, id));
        info.lpszText = const_cast<char*>(text);
        return SendMessageA(tips, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info));
    };
    EXPECT_TRUE(add(kOkButton, "EnTandrix"));
    // Adding the same control again replaces its text and does not fail, which lets a program
    // change its language by adding its tooltips once more.
    EXPECT_TRUE(add(kOkButton, "DeTandrix"));
    EXPECT_EQ(driver::TooltipOf(d, kOkButton), "DeTandrix");
    EXPECT_EQ(driver::TooltipOf(d, kCancelButton), "");
}

TEST_F(DialogTest, CallsOnAClosedDialogDoNothing) {
    HWND d = Open();
    // Fetched while the dialog is open, since GetDlgItem answers null after the close. This gives
    // the calls below a handle that was once valid.
    HWND edit = GetDlgItem(d, kNameEdit);
    driver::Click(d, kOkButton);
    // Collects the end of the dialog before the late calls start, so they meet a closed dialog and
    // not one that is still closing. Each of them has to fail quietly.
    Result();
    EXPECT_FALSE(IsWindow(d));
    EXPECT_FALSE(SetDlgItemTextA(d, kNameEdit, "late"));
    EXPECT_FALSE(EnableWindow(edit, TRUE));
    EXPECT_EQ(SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("x")), 0);
    EXPECT_EQ(GetDlgItem(d, kNameEdit), nullptr);
    EXPECT_FALSE(EndDialog(d, 3));
    EXPECT_FALSE(driver::Click(d, kOkButton));
}

TEST_F(DialogTest, UnknownTemplateOrNoDisplayCannotOpen) {
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(4242), nullptr, RecordingProc, 0), -1);
    // The switch outlives the dialog, so it is turned off again at the end of the test; otherwise
    // no later test could open a dialog. -1 is the answer for a dialog that could not be created,
    // whichever the cause.
    driver::SimulateNoDisplay(true);
    EXPECT_FALSE(WindowSystemAvailable());
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(kTestTemplate), nullptr, RecordingProc, 0),
              -1);
    driver::SimulateNoDisplay(false);
    EXPECT_TRUE(WindowSystemAvailable());
}

TEST_F(DialogTest, EndDialogDuringInitNeverShowsTheDialog) {
    recorder_.onInit = [](HWND d) { EndDialog(d, 77); };
    // Called directly and not through Open, because the dialog ends inside WM_INITDIALOG and there
    // is never an open one to hand back. The value given to EndDialog still comes out as the
    // result.
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(kTestTemplate), nullptr, RecordingProc, 0),
              77);
    EXPECT_TRUE(driver::OpenDialogs().empty());
}

// A second dialog owned by the first: the owner is disabled while it is open, and a second
// box over the same owner keeps it disabled until the last one closes.
TEST_F(DialogTest, OwnerStaysDisabledUntilItsLastModalBoxCloses) {
    HWND owner = Open();
    // Counted up on the window thread and read on the test's thread, hence atomic.
    std::atomic<int> inner{0};
    recorder_.onCommand = [&](HWND d, WPARAM wParam) {
        // The boxes share this procedure and hook with the owner, so clicks on their buttons come
        // through here too; only the one button may open a box. The count goes up after
        // DialogBoxParamA returns, that is, once the box has closed.
        if (LOWORD(wParam) == kOtherButton) {
            DialogBoxParamA(nullptr, MAKEINTRESOURCEA(kPlainTemplate), owner, RecordingProc, 0);
            ++inner;
        }
        (void)d;
    };
    EXPECT_TRUE(driver::Click(owner, kOtherButton));
    // The click handler is still inside DialogBoxParamA at this point, so the test waits for the
    // box and not for the handler.
    HWND first = driver::WaitForDialog(kPlainTemplate);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(driver::OwnerOf(first), owner);
    EXPECT_FALSE(driver::IsDialogEnabled(owner));
    EXPECT_FALSE(driver::Click(owner, kOkButton));
    // A timer on the owner still runs under the box and opens a second one.
    recorder_.onTimer = [&](HWND, WPARAM) {
        DialogBoxParamA(nullptr, MAKEINTRESOURCEA(kPlainTemplate), owner, RecordingProc, 0);
        ++inner;
    };
    SetTimer(owner, 1, 500, nullptr);
    EXPECT_TRUE(driver::FireTimer(owner, 1));
    HWND second = driver::TopDialog();
    ASSERT_NE(second, first);
    EXPECT_EQ(driver::OwnerOf(second), owner);
    // The second box belongs to the owner and not to the first box, so the first stays enabled
    // even though it is no longer on top.
    EXPECT_TRUE(driver::IsDialogEnabled(first));
    // The second box is closed first because its call runs inside the message loop of the first,
    // which cannot return before it.
    EXPECT_TRUE(driver::Click(second, kCancelButton));
    EXPECT_TRUE(driver::WaitUntilClosed(second));
    // The first box is still open over the owner, which stays disabled.
    EXPECT_FALSE(driver::IsDialogEnabled(owner));
    EXPECT_TRUE(driver::Click(first, kCancelButton));
    EXPECT_TRUE(driver::WaitUntilClosed(first));
    // A box is closed before its handler has gone on to count it, so this lets the handlers finish
    // before the count is read.
    driver::Settle();
    EXPECT_EQ(inner.load(), 2);
    EXPECT_TRUE(driver::IsDialogEnabled(owner));
    EXPECT_TRUE(driver::Click(owner, kOkButton));
    EXPECT_EQ(Result(), IDOK);
}

TEST_F(DialogTest, PostQuitMessageEndsEveryLoop) {
    HWND owner = Open();
    recorder_.onCommand = [&](HWND, WPARAM wParam) {
        if (LOWORD(wParam) == kOtherButton) {
            DialogBoxParamA(nullptr, MAKEINTRESOURCEA(kPlainTemplate), owner, RecordingProc, 0);
        }
    };
    driver::Click(owner, kOtherButton);
    ASSERT_NE(driver::WaitForDialog(kPlainTemplate), nullptr);
    // Two loops are running here, the owner's and that of the box inside it. One quit has to end
    // both, and the owner's dialog then gives 0, a value none of its buttons chose.
    PostQuitMessage(0);
    EXPECT_EQ(Result(), 0);
    EXPECT_TRUE(driver::OpenDialogs().empty());
    // The next dialog runs normally.
    HWND again = Open();
    EXPECT_TRUE(driver::Click(again, kOkButton));
    EXPECT_EQ(Result(), IDOK);
}

// Threads: a call from another thread made while WM_INITDIALOG runs takes effect after it.
TEST_F(DialogTest, CallFromAnotherThreadDuringInitTakesEffectAfterIt) {
    std::mutex m;
    std::condition_variable cv;
    bool aboutToCall = false;
    // Declared outside the hook because the thread outlives it. It uses these locals by reference,
    // so it has to be joined before the test returns.
    std::thread helper;
    std::string seenByHelper;
    recorder_.onInit = [&](HWND d) {
        // The window handle is captured by value, as the hook's own parameter is gone once the
        // hook returns while the helper may still be using it.
        helper = std::thread([&, d] {
            {
                std::lock_guard lock(m);
                aboutToCall = true;
            }
            cv.notify_all();
            SetDlgItemTextA(d, kNameEdit, "from the helper");
            CheckDlgButton(d, kCheck, BST_CHECKED);
            char text[64];
            GetDlgItemTextA(d, kNameEdit, text, sizeof text);
            seenByHelper = text;
        });
        std::unique_lock lock(m);
        // The condition is checked along with the wait, so a notification sent before the wait
        // begins is not missed.
        cv.wait(lock, [&] { return aboutToCall; });
        lock.unlock();
        // Give the helper every chance to overtake the opening if it could.
        for (int i = 0; i < 100; ++i) std::this_thread::yield();
        // These values differ from the helper's on purpose. Had the helper got in first, the edit
        // would end as "from the opening" and the box unticked.
        SetDlgItemTextA(d, kNameEdit, "from the opening");
        CheckDlgButton(d, kCheck, BST_UNCHECKED);
    };
    HWND d = Open();
    // Joining first makes sure the helper's calls are done and seenByHelper can be read without a
    // race.
    helper.join();
    EXPECT_EQ(driver::TextOf(d, kNameEdit), "from the helper");
    EXPECT_EQ(driver::CheckOf(d, kCheck), BST_CHECKED);
    EXPECT_EQ(seenByHelper, "from the helper");
    // The opening's own text change comes inside WM_INITDIALOG, the helper's after it.
    const std::vector<Event> events = recorder_.Take();
    // The hook runs before WM_INITDIALOG itself is noted, so the change made by the opening stands
    // in front of this entry and the helper's change behind it.
    auto init = std::find(events.begin(), events.end(), Event{WM_INITDIALOG, 0, 0});
    ASSERT_NE(init, events.end());
    const Event change{WM_COMMAND, kNameEdit, EN_CHANGE};
    EXPECT_EQ(std::count(events.begin(), init, change), 1);
    EXPECT_EQ(std::count(init, events.end(), change), 1);
}

TEST_F(DialogTest, CallsFromOneThreadKeepTheirOrder) {
    HWND d = Open();
    std::thread helper([d] {
        // The numbers run from 0 to 49, so "49" at the end shows the last call came last, and the
        // 50 changes counted below show that none was dropped or merged.
        for (int i = 0; i < 50; ++i) SetDlgItemInt(d, kNameEdit, static_cast<UINT>(i), FALSE);
        // Index -1 appends, so the order of the two items is the order in which the messages
        // arrived.
        SendMessageA(GetDlgItem(d, kCombo), CB_INSERTSTRING, static_cast<WPARAM>(-1),
                     reinterpret_cast<LPARAM>("first"));
        SendMessageA(GetDlgItem(d, kCombo), CB_INSERTSTRING, static_cast<WPARAM>(-1),
                     reinterpret_cast<LPARAM>("second"));
    });
    helper.join();
    EXPECT_EQ(driver::TextOf(d, kNameEdit), "49");
    EXPECT_EQ(driver::Items(d, kCombo), (std::vector<std::string>{"first", "second"}));
    std::vector<Event> changes;
    for (const Event& e : recorder_.Commands()) {
        if (e.code == EN_CHANGE)
            changes.push_back(e);
    }
    EXPECT_EQ(changes.size(), 50u);
}

TEST_F(DialogTest, DialogAskedFromAnotherThreadRunsOnTheWindowThread) {
    HWND owner = Open();
    // Read after the opening, so it names the thread that ran the owner's procedure. The box must
    // run its procedure on the same one although another thread asks for it.
    const std::thread::id windowThread = recorder_.procThread;
    // std::launch::async forces a thread of its own. A deferred call would not start before get(),
    // and the wait for the box would come to nothing.
    std::future<INT_PTR> asked = std::async(std::launch::async, [owner] {
        return DialogBoxParamA(nullptr, MAKEINTRESOURCEA(kPlainTemplate), owner, RecordingProc, 0);
    });
    HWND box = driver::WaitForDialog(kPlainTemplate);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(recorder_.procThread, windowThread);
    EXPECT_FALSE(driver::IsDialogEnabled(owner));
    EXPECT_TRUE(driver::Click(box, kOkButton));
    // The asking thread stays blocked in DialogBoxParamA until the click closes the box, then
    // receives its result. By then the owner has to be enabled again.
    EXPECT_EQ(asked.get(), IDOK);
    EXPECT_TRUE(driver::IsDialogEnabled(owner));
    driver::Click(owner, kCancelButton);
    EXPECT_EQ(Result(), IDCANCEL);
}

}  // namespace
}  // namespace tandrix::test
