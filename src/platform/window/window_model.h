// The dialog manager's model of every window, shared by the manager and its backends. Not
// for code above the platform layer: that uses dialog.h.
//
// Everything here is touched only by the thread that holds the window role (see
// RunOnWindowThread): the window thread while a dialog is open, else the one caller.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/shell.h"
#include "platform/window/dialog.h"

namespace platform::window {

// The reference base units: pixels per 4 dialog units across and per 8 down for an 8-point
// dialog font at 96 dots per inch. Model coordinates are pixels of this reference; a backend
// that draws with other base units scales them.
inline constexpr int kReferenceBaseX = 6;
inline constexpr int kReferenceBaseY = 13;

struct FontSpec {
    int height = 0;
    int width = 0;
    int weight = 0;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    DWORD charSet = 0;
    std::string face;
};

enum class WindowKind { Dialog, Control, Tooltip };

struct MenuItem {
    UINT id = 0;
    std::string text;
    bool separator = false;
    bool grayed = false;
};

// What changed, for the backend to redraw.
enum class Aspect {
    Text,
    Enabled,
    Visible,
    Check,
    Items,
    Selection,
    Font,
    Progress,
    Tooltip,
    Rect,
    Topmost,
    Focus,
    Minimised,
    Timers,
    Reveal,
};

struct Window {
    HWND handle = nullptr;
    WindowKind kind = WindowKind::Control;
    Window* dialog = nullptr;  // a control's dialog; a dialog's own self

    // Control.
    ControlClass cls = ControlClass::Static;
    int id = -1;
    DWORD style = 0;
    DWORD exStyle = 0;
    int iconResource = 0;
    std::string text;
    // What screen readers add to the window's description (this layer's own); empty for none.
    std::string accessibleDescription;
    bool enabled = true;  // as EnableWindow left it
    bool visible = true;
    UINT check = BST_UNCHECKED;
    std::vector<std::string> items;
    int selection = -1;
    int progress = 0;
    int rangeMin = 0;
    int rangeMax = 100;
    std::shared_ptr<const FontSpec> font;  // null: the dialog's font
    std::string tooltip;
    bool hasTooltip = false;
    RECT rect;  // reference pixels in the dialog's client area
    // A masked edit (ES_PASSWORD) whose user asked to see its text; every new window starts
    // masked.
    bool revealed = false;

    // Dialog.
    const DialogTemplate* dialogTemplate = nullptr;
    DLGPROC procedure = nullptr;
    Window* owner = nullptr;
    std::vector<Window*> controls;  // template order
    bool initDone = false;
    bool ended = false;
    INT_PTR result = 0;
    int modalChildren = 0;  // open modal boxes this window owns; each disables it
    bool topmost = false;
    bool minimised = false;
    Window* focus = nullptr;
    std::map<UINT_PTR, UINT> timers;
    std::map<UINT_PTR, TIMERPROC> timerCallbacks;
    bool hasSystemMenu = false;
    std::vector<MenuItem> systemMenu;
    HMENU menuHandle = nullptr;

    std::map<int, LONG_PTR> longs;  // SetWindowLongPtrA

    // The backend's own object for this window.
    void* view = nullptr;

    bool IsDialog() const { return kind == WindowKind::Dialog; }
    DWORD ButtonType() const { return style & BS_TYPEMASK; }
    bool IsPushButton() const {
        return cls == ControlClass::Button &&
               (ButtonType() == BS_PUSHBUTTON || ButtonType() == BS_DEFPUSHBUTTON);
    }
    bool IsAutoRadio() const {
        return cls == ControlClass::Button && ButtonType() == BS_AUTORADIOBUTTON;
    }
    bool IsAutoCheck() const {
        return cls == ControlClass::Button && ButtonType() == BS_AUTOCHECKBOX;
    }
    bool IsGroupBox() const { return cls == ControlClass::Button && ButtonType() == BS_GROUPBOX; }
    // Controls the keyboard focus can rest on.
    bool TakesFocus() const {
        return kind == WindowKind::Control && cls != ControlClass::Static &&
               cls != ControlClass::ProgressBar && !IsGroupBox();
    }
};

// A file dialog as the backend is asked to run it.
struct FileDialogRequest {
    Window* owner = nullptr;
    std::string title;
    std::string startPath;
    std::vector<std::string> filterNames;
    std::vector<std::string> filterPatterns;  // "*.a;*.b" per pair
    DWORD filterIndex = 1;                    // from 1
    DWORD flags = 0;
};
struct FolderDialogRequest {
    Window* owner = nullptr;
    std::string title;
    std::string startPath;  // empty: the backend's own choice
    UINT flags = 0;
};

// A backend draws the model. Every call except Wake and Available comes on the window thread.
class Backend {
  public:
    virtual ~Backend() = default;
    virtual bool Available() = 0;
    // Pixels per 4 dialog units across and 8 down for the template's font.
    virtual void BaseUnits(const DialogTemplate& dialogTemplate, int* x, int* y) = 0;
    // A dialog and its controls exist (WM_INITDIALOG comes next); Show once it has returned.
    virtual void CreateView(Window* dialog) = 0;
    virtual void ShowView(Window* dialog) = 0;
    virtual void DestroyView(Window* dialog) = 0;
    virtual void Changed(Window* window, Aspect aspect) = 0;
    // Runs until dialog->ended or a quit; calls RunReadyTasks whenever Wake was called.
    virtual void RunModalLoop(Window* dialog) = 0;
    // Any thread: tasks are waiting (or a loop should look at its end flag).
    virtual void Wake() = 0;
    // chosen: the file's full path; filterIndex: the pair in use at the end.
    virtual bool RunFileDialog(const FileDialogRequest& request, std::string* chosen,
                               DWORD* filterIndex) = 0;
    virtual bool RunFolderDialog(const FolderDialogRequest& request, std::string* chosen) = 0;
    // Opens a file, folder or address with the desktop's program for it.
    virtual bool ShellOpen(const std::string& target);
    // Reference pixels a control needs for its whole text at its width; 0: cannot tell.
    virtual int TextHeight(const Window* /*control*/) { return 0; }
    // The screen area a dialog can use, in its reference pixels; false: cannot tell.
    virtual bool WorkArea(const Window* /*dialog*/, RECT* /*area*/) { return false; }
};

// The backend linked into the program; registered by the backend's own static object.
void RegisterBackend(Backend* backend);
Backend* CurrentBackend();

// Runs f with the window role: at once when this thread holds it or nobody does; on the
// window thread (one running a dialog), after every earlier call and once target's dialog
// has returned from WM_INITDIALOG; else, while another thread only passes through the role,
// once it has let go. The caller waits. With returnWhenIdle (user input), the caller also
// goes on once the window thread waits for input again inside a dialog that f opened.
void RunOnWindowThread(HWND target, const std::function<void()>& f, bool returnWhenIdle = false);
// The same for f that runs a dialog: a thread passing through the role never inherits it,
// since it would stay in the dialog's loop; such callers wait for the role before others do.
void RunDialogOnWindowThread(HWND owner, const std::function<void()>& f);
// The window thread's loop: runs every waiting task whose dialog is ready.
void RunReadyTasks();
// Headless loops: blocks until Wake is called (or a task is posted).
void WaitForTasks();
void WakeWaiters();
bool QuitPending();

// Handles.
Window* FromHandle(HWND handle);  // null for null, stale or foreign handles
Window* DialogOf(HWND handle);    // the window's dialog
const FontSpec* FontFromHandle(HFONT font);
// The font a control draws with: its own, or the template's.
FontSpec EffectiveFont(const Window* control);
// Dialogs open now, oldest first.
const std::vector<Window*>& OpenDialogList();

// Messages to a dialog's procedure, with the manager's default handling after a FALSE.
INT_PTR SendToDialog(Window* dialog, UINT message, WPARAM wParam, LPARAM lParam);
void Notify(Window* control, WORD code);
// Effective enabled state: its own flag, and for a dialog no modal box open above it.
bool IsEnabledNow(const Window* window);
// Whether input can reach the control (its dialog enabled and not behind a modal box, the
// control visible and enabled).
bool AcceptsInput(const Window* control);

// User input, as the backends see it; the same for every backend.
enum class Keystroke {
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
    CtrlH,  // shows or hides the text of the masked edit that has the focus
};
bool InputClick(Window* control);
bool InputKey(Window* dialog, Keystroke key);
bool InputCharacter(Window* control, char c);
bool InputReplaceText(Window* control, const std::string& text);  // a backend's own editor
bool InputSelect(Window* combo, int index);
bool InputDropDown(Window* combo);
// A backend's own drop-down list: opened or closed (CBN_DROPDOWN, CBN_CLOSEUP), and an item
// picked in it (CBN_SELCHANGE when the selection changed).
bool InputListShown(Window* combo, bool shown);
bool InputPick(Window* combo, int index);
bool InputFocus(Window* control);
// The show/hide control of a masked edit: its text shown or masked again.
bool IsMaskedEdit(const Window* control);
bool InputToggleReveal(Window* edit);
bool InputSystemCommand(Window* dialog, UINT id);
bool InputClose(Window* dialog);  // the close box
bool InputDrop(Window* dialog, const std::vector<std::string>& paths);
void DeliverTimer(Window* window, UINT_PTR id);

// Waiting for dialogs from other threads.
HWND WaitForDialogWhere(const std::function<bool(Window*)>& match, int milliseconds);
bool WaitForDialogClosed(HWND dialog, int milliseconds);

// The open-file filter list "name\0pattern\0...\0" as pairs.
void ParseFilter(const char* filter, std::vector<std::string>* names,
                 std::vector<std::string>* patterns);
// Whether a file name matches one of the ';'-separated patterns, without regard to case.
bool MatchesPatterns(const std::string& name, const std::string& patterns);

// Starts xdg-open on the target, directly and not through a shell. False when it cannot be
// started or ends with a failure within a few seconds; true once it succeeded or is still
// running then (showing the target in the foreground).
bool SpawnDesktopOpener(const std::string& target);

// For the headless driver.
void SetNoDisplay(bool noDisplay);
bool NoDisplay();
int LiveFontCount();

}  // namespace platform::window
