// The headless backend's driver: the test suite's user.
//
// The headless backend draws nothing; its windows exist only in the dialog manager's model.
// A test runs the code under test (ShowPrompt, the main window) on a thread of its own, which
// becomes the window thread, and acts on the open dialogs from the test's thread with the
// calls below, as a user would with mouse and keyboard:
//
//     auto answer = std::async(std::launch::async, [] { return ShowPrompt(...); });
//     HWND box = headless::WaitForDialog(1601);
//     headless::PressKey(box, headless::Key::Escape);
//     EXPECT_EQ(answer.get(), 2);
//
// Input calls are carried to the window thread and return once the input has been handled
// there, or once the window thread waits for input again inside a modal dialog the input
// opened (a click that opens a prompt returns while the prompt is open). They answer false
// when the input could not reach the control: no such dialog or control, the dialog or the
// control disabled or hidden, or the dialog behind another modal dialog.
//
// Reading calls answer the state the window thread has when the call gets there; on a closed
// dialog or an unknown control they answer empty values.
//
// Timers fire only when FireTimer says so, never by themselves, so tests need no clock.
#pragma once

#include <string>
#include <vector>

#include "platform/shell.h"
#include "platform/window/dialog.h"

namespace platform::headless {

// How long the waiting calls wait before they give up (so a failing test ends instead of
// hanging); long enough to never matter on a loaded machine.
inline constexpr int kWaitMilliseconds = 20000;

// Waiting. The newest open dialog made from that template (or with that title) whose
// WM_INITDIALOG has returned; null when none appeared in time.
HWND WaitForDialog(int templateId, int milliseconds = kWaitMilliseconds);
HWND WaitForDialogTitled(const std::string& title, int milliseconds = kWaitMilliseconds);
// The open dialogs, oldest first, and the newest one (null when none is open).
std::vector<HWND> OpenDialogs();
HWND TopDialog();
// True once that dialog has closed (also when it was never open).
bool WaitUntilClosed(HWND dialog, int milliseconds = kWaitMilliseconds);
// Waits until the window thread has handled everything carried to it so far.
void Settle();

// Mouse.
bool Click(HWND dialog, int controlId);
bool ClickControl(HWND control);
// The show/hide control inside a masked edit (ES_PASSWORD): shows its text, or masks it
// again; refused for any other control.
bool ClickRevealControl(HWND dialog, int controlId);
// The close box; refused when the dialog has no system menu (and so no close box).
bool ClickCloseBox(HWND dialog);
// A drop-down list: open it, pick an item, close it (CBN_DROPDOWN, CBN_CLOSEUP, then
// CBN_SELCHANGE when the selection changed). OpenDropDown opens and closes without a pick.
bool SelectItem(HWND dialog, int controlId, int index);
bool OpenDropDown(HWND dialog, int controlId);
// Files dragged from a file manager and dropped on the dialog; refused when the dialog does
// not accept files (WS_EX_ACCEPTFILES).
bool DropFiles(HWND dialog, const std::vector<std::string>& paths);

// Keyboard, to the control with the focus.
enum class Key {
    Enter,
    Escape,
    Space,
    Tab,
    ShiftTab,
    Up,
    Down,
    Left,
    Right,
    Backspace,
    AltF4,
    CtrlH,  // shows or hides the text of the focused masked edit
};
bool PressKey(HWND dialog, Key key);
// Focuses the control (as a click on it would), then types the text character by character:
// one EN_CHANGE per accepted character. A read-only edit takes nothing; a digits-only edit
// refuses other characters (answers false when any was refused). Replaces nothing: the text
// is added at the end.
bool Type(HWND dialog, int controlId, const std::string& text);
// Empties an edit as select-all and delete would (one EN_CHANGE when it held text).
bool ClearText(HWND dialog, int controlId);

// System menu (Alt+Space, or a right click on the free area).
struct MenuEntry {
    UINT id = 0;  // 0 for a separator
    std::string text;
    bool separator = false;
    bool enabled = true;
};
std::vector<MenuEntry> SystemMenu(HWND dialog);
bool ChooseSystemMenu(HWND dialog, UINT id);

// Timers.
std::vector<UINT_PTR> Timers(HWND window);
UINT TimerPeriod(HWND window, UINT_PTR id);  // 0 when not set
// Delivers one WM_TIMER; false when no such timer is set.
bool FireTimer(HWND window, UINT_PTR id);

// The next open-file and folder dialogs. Answers are used in the order given; a dialog with
// no answer waiting is cancelled. An open-file answer names the file and the filter pair the
// user picks (0 keeps the one the dialog starts with); a file that does not match the pair's
// patterns, or does not exist under OFN_FILEMUSTEXIST, is refused as the real dialog would
// not let it be chosen, and the dialog answers FALSE.
void AnswerNextFileDialog(const std::string& path, DWORD filterIndex = 0);
void CancelNextFileDialog();
void AnswerNextFolderDialog(const std::string& path);
void CancelNextFolderDialog();
struct FileDialogSeen {
    HWND owner = nullptr;
    std::string title;
    std::string startPath;  // lpstrFile as the dialog started
    std::vector<std::string> filterNames;
    std::vector<std::string> filterPatterns;
    DWORD filterIndex = 0;  // as the dialog started, from 1
    DWORD flags = 0;
};
struct FolderDialogSeen {
    HWND owner = nullptr;
    std::string title;
    std::string startPath;
    UINT flags = 0;
};
std::vector<FileDialogSeen> FileDialogsSeen();
std::vector<FolderDialogSeen> FolderDialogsSeen();

// What ShellExecuteA was asked to open, in order; nothing is started under this backend.
std::vector<std::string> ShellOpened();
// From now on each open is recorded but answers that no program could show it, as the
// desktop's opener does when none is installed; false goes back to opening.
void FailShellOpens(bool fail);

// Reading a dialog or a control.
std::string Title(HWND dialog);
int TemplateOf(HWND dialog);
std::string TextOf(HWND dialog, int controlId);
bool IsEnabled(HWND dialog, int controlId);
bool IsVisible(HWND dialog, int controlId);
UINT CheckOf(HWND dialog, int controlId);
bool IsRevealed(HWND dialog, int controlId);  // a masked edit showing its text
std::vector<std::string> Items(HWND dialog, int controlId);
int Selection(HWND dialog, int controlId);  // -1: none
int ProgressOf(HWND dialog, int controlId);
std::string TooltipOf(HWND dialog, int controlId);  // empty: none
int FocusedId(HWND dialog);                         // -2: no control has the focus
struct FontSeen {
    bool set = false;  // false: the dialog's own font
    std::string face;
    int height = 0;
    int weight = 0;
};
FontSeen FontOf(HWND dialog, int controlId);
RECT RectOf(HWND dialog, int controlId);  // pixels in the dialog's client area
bool IsDialogEnabled(HWND dialog);
bool IsTopmost(HWND dialog);
bool IsMinimised(HWND dialog);
HWND OwnerOf(HWND dialog);
// Fonts made by CreateFontA and not yet deleted.
int LiveFonts();

// Makes WindowSystemAvailable answer false, as on a machine without a display.
void SimulateNoDisplay(bool noDisplay);

// Forgets the queued dialog answers and everything seen, and gives the display back, as in
// a fresh process.
void ResetDriver();

}  // namespace platform::headless
