// The headless driver: input carried to the window thread like a user's, and reads of the
// model made there.
#include "platform/window/headless/driver.h"

#include <atomic>
#include <memory>

#include "platform/window/headless/headless_state.h"
#include "platform/window/window_model.h"

namespace platform::headless {
namespace {

using window::Window;

// Input runs on the window thread; the caller goes on when it has been handled or when the
// window thread waits inside a dialog it opened. The work must not refer to the caller's
// locals, which may be gone by the time a nested dialog closes.
template <class F>
bool Input(HWND target, F work) {
    // The flag is shared because the caller may return while the work is still inside a nested
    // dialog. It starts false, so work that returns early counts as refused input.
    auto accepted = std::make_shared<std::atomic<bool>>(false);
    // Both captures are copies, so the task owns what it uses for as long as it runs.
    window::RunOnWindowThread(
        target, [accepted, work] { work(*accepted); }, true);
    // This may be read before the work has finished. An action that can open a dialog should
    // therefore store its answer before it sends anything; Click shows the pattern.
    return accepted->load();
}

// Looks a control up in the model, so it belongs inside a task on the window thread. With
// duplicate ids the first control in the dialog's list is found; a closed dialog or the handle of
// a control gives null.
Window* ControlOf(HWND dialog, int id) {
    Window* d = window::FromHandle(dialog);
    if (d == nullptr || !d->IsDialog())
        return nullptr;
    for (Window* c : d->controls) {
        if (c->id == id)
            return c;
    }
    return nullptr;
}

// Turns a handle into a dialog, or null when it is unknown or names a control, so callers need a
// single null test.
Window* DialogFrom(HWND dialog) {
    Window* d = window::FromHandle(dialog);
    return d != nullptr && d->IsDialog() ? d : nullptr;
}

// Runs a query on the window thread and hands back its result. The lambdas capture the caller's
// locals by reference, so the call must last until the query has finished; that is why it does not
// share the early return of Input. The query's result has to convert to T.
template <class T, class F>
T Read(HWND target, T fallback, F read) {
    T value = fallback;
    window::RunOnWindowThread(target, [&] { value = read(); });
    return value;
}

// Has no default case, so a compiler that checks switches over enums can point out a new Key
// without a mapping. Alt+F4 has no Keystroke: PressKey handles it before calling here.
window::Keystroke ToInputKey(Key key) {
    switch (key) {
        case Key::Enter:
            return window::Keystroke::Enter;
        case Key::Escape:
            return window::Keystroke::Escape;
        case Key::Space:
            return window::Keystroke::Space;
        case Key::Tab:
            return window::Keystroke::Tab;
        case Key::ShiftTab:
            return window::Keystroke::ShiftTab;
        case Key::Up:
            return window::Keystroke::Up;
        case Key::Down:
            return window::Keystroke::Down;
        case Key::Left:
            return window::Keystroke::Left;
        case Key::Right:
            return window::Keystroke::Right;
        case Key::CtrlH:
            return window::Keystroke::CtrlH;
        case Key::Backspace:
        case Key::AltF4:
            break;
    }
    return window::Keystroke::Backspace;
}

}  // namespace

// The id is captured by value, so the condition does not depend on this function's parameters.
// Dialogs without a template are passed over before resourceId is read.
HWND WaitForDialog(int templateId, int milliseconds) {
    return window::WaitForDialogWhere(
        [templateId](Window* d) {
            return d->dialogTemplate != nullptr && d->dialogTemplate->resourceId == templateId;
        },
        milliseconds);
}

// The title must match exactly, case included. It is compared with the same text that Title
// answers.
HWND WaitForDialogTitled(const std::string& title, int milliseconds) {
    return window::WaitForDialogWhere([title](Window* d) { return d->text == title; },
                                      milliseconds);
}

// Collects handles, not Window pointers: a dialog may close right after the snapshot, and a handle
// can be looked up again, with null as the answer for a window that is gone.
std::vector<HWND> OpenDialogs() {
    std::vector<HWND> list;
    window::RunOnWindowThread(nullptr, [&] {
        for (Window* d : window::OpenDialogList()) list.push_back(d->handle);
    });
    return list;
}

// Relies on OpenDialogs listing the oldest first. The answer is a snapshot, so the dialog may have
// closed by the time the caller uses it.
HWND TopDialog() {
    std::vector<HWND> list = OpenDialogs();
    return list.empty() ? nullptr : list.back();
}

bool WaitUntilClosed(HWND dialog, int milliseconds) {
    return window::WaitForDialogClosed(dialog, milliseconds);
}

// An empty task is enough: when it has had its turn, the tasks queued ahead of it have had theirs.
void Settle() {
    window::RunOnWindowThread(nullptr, [] {});
}

// Finds the control and tests it in the same task as the click, so nothing else on the window
// thread can change it between the test and the action.
bool Click(HWND dialog, int controlId) {
    return Input(dialog, [dialog, controlId](std::atomic<bool>& accepted) {
        Window* c = ControlOf(dialog, controlId);
        // AcceptsInput takes null, so an unknown id needs no test of its own. The answer is stored
        // before the click, because the click may open a modal dialog and let the caller go on at
        // once.
        accepted = window::AcceptsInput(c);
        if (accepted)
            window::InputClick(c);
    });
}

// Takes the control's own handle, which also reaches a control whose id is shared with an earlier
// one in the same dialog. AcceptsInput refuses a window that is not a control.
bool ClickControl(HWND control) {
    return Input(control, [control](std::atomic<bool>& accepted) {
        Window* c = window::FromHandle(control);
        accepted = window::AcceptsInput(c);
        if (accepted)
            window::InputClick(c);
    });
}

bool ClickRevealControl(HWND dialog, int controlId) {
    return Input(dialog, [dialog, controlId](std::atomic<bool>& accepted) {
        Window* c = ControlOf(dialog, controlId);
        // The toggle makes its own checks, so its result is the answer.
        accepted = window::InputToggleReveal(c);
    });
}

bool ClickCloseBox(HWND dialog) {
    return Input(dialog, [dialog](std::atomic<bool>& accepted) {
        Window* d = DialogFrom(dialog);
        // These are the conditions InputClose tests again. They are tested here first so that the
        // answer stands before the close command runs, since its handler may ask the user
        // something in another dialog.
        accepted =
            d != nullptr && d->hasSystemMenu && d->initDone && !d->ended && window::IsEnabledNow(d);
        if (accepted)
            window::InputClose(d);
    });
}

bool SelectItem(HWND dialog, int controlId, int index) {
    return Input(dialog, [dialog, controlId, index](std::atomic<bool>& accepted) {
        Window* c = ControlOf(dialog, controlId);
        // AcceptsInput comes first because it rules out null before cls is read. With three items
        // the indexes 0 to 2 pass, while -1 and 3 are refused before any notification is sent.
        accepted = window::AcceptsInput(c) && c->cls == ControlClass::ComboBox && index >= 0 &&
                   static_cast<std::size_t>(index) < c->items.size();
        if (accepted)
            window::InputSelect(c, index);
    });
}

bool OpenDropDown(HWND dialog, int controlId) {
    return Input(dialog, [dialog, controlId](std::atomic<bool>& accepted) {
        Window* c = ControlOf(dialog, controlId);
        // The class is tested here because InputClick-style acceptance alone would also let
        // buttons and edits through.
        accepted = window::AcceptsInput(c) && c->cls == ControlClass::ComboBox;
        if (accepted)
            window::InputDropDown(c);
    });
}

bool DropFiles(HWND dialog, const std::vector<std::string>& paths) {
    // The paths are copied into the task, so the caller's vector may go away while the drop is
    // still being handled.
    return Input(dialog, [dialog, paths](std::atomic<bool>& accepted) {
        Window* d = DialogFrom(dialog);
        // An empty list is refused, so a WM_DROPFILES message carries at least one path.
        accepted = d != nullptr && d->initDone && !d->ended && window::IsEnabledNow(d) &&
                   (d->exStyle & WS_EX_ACCEPTFILES) && !paths.empty();
        if (accepted)
            window::InputDrop(d, paths);
    });
}

// True means that the dialog could take the key, not that the key changed something: Backspace in
// an empty edit also answers true.
bool PressKey(HWND dialog, Key key) {
    return Input(dialog, [dialog, key](std::atomic<bool>& accepted) {
        Window* d = DialogFrom(dialog);
        accepted = d != nullptr && d->initDone && !d->ended && window::IsEnabledNow(d);
        if (!accepted)
            return;
        if (key == Key::AltF4) {
            // Alt+F4 is the system command Close, also for a window without a system menu.
            window::SendToDialog(d, WM_SYSCOMMAND, SC_CLOSE, 0);
        } else if (key == Key::Backspace) {
            window::InputKey(d, window::Keystroke::Backspace);
        } else {
            window::InputKey(d, ToInputKey(key));
        }
    });
}

// Types through InputCharacter, so each accepted character gets its own notification. Typing
// "12a3" into an empty digits-only edit leaves "123" and answers false: the refused letter is
// skipped and the typing goes on.
bool Type(HWND dialog, int controlId, const std::string& text) {
    return Input(dialog, [dialog, controlId, text](std::atomic<bool>& accepted) {
        Window* c = ControlOf(dialog, controlId);
        if (!window::AcceptsInput(c) || c->cls != ControlClass::Edit)
            return;
        // The focus moves once before the loop, so empty text still focuses the edit, and then
        // answers true.
        window::InputFocus(c);
        bool all = true;
        for (char ch : text) {
            // Tested again for each character, because the EN_CHANGE handler of the one before may
            // have disabled or hidden the edit or ended the dialog. The rest of the text is then
            // dropped.
            if (!window::AcceptsInput(c)) {
                all = false;
                break;
            }
            if (!window::InputCharacter(c, ch))
                all = false;
        }
        // Stored at the end because the answer depends on each character having been taken.
        accepted = all;
    });
}

// Goes through InputReplaceText, which sends nothing when the edit is already empty; the answer is
// true in that case too.
bool ClearText(HWND dialog, int controlId) {
    return Input(dialog, [dialog, controlId](std::atomic<bool>& accepted) {
        Window* c = ControlOf(dialog, controlId);
        if (!window::AcceptsInput(c) || c->cls != ControlClass::Edit || (c->style & ES_READONLY)) {
            return;
        }
        // Set before the text changes, because the EN_CHANGE handler may open a dialog and release
        // the caller.
        accepted = true;
        window::InputFocus(c);
        window::InputReplaceText(c, std::string());
    });
}

// Copies the entries out of the model, so the list stays usable after the dialog has closed. A
// closed dialog gives an empty list.
std::vector<MenuEntry> SystemMenu(HWND dialog) {
    return Read(dialog, std::vector<MenuEntry>(), [&] {
        std::vector<MenuEntry> entries;
        if (Window* d = DialogFrom(dialog)) {
            for (const window::MenuItem& item : d->systemMenu) {
                // The model stores grayed and the test sees enabled, so the flag is turned round
                // here.
                entries.push_back({item.id, item.text, item.separator, !item.grayed});
            }
        }
        return entries;
    });
}

bool ChooseSystemMenu(HWND dialog, UINT id) {
    return Input(dialog, [dialog, id](std::atomic<bool>& accepted) {
        Window* d = DialogFrom(dialog);
        if (d == nullptr || !d->hasSystemMenu || !d->initDone || d->ended ||
            !window::IsEnabledNow(d)) {
            return;
        }
        // Looks for an entry the user could pick: separators and grayed entries do not count, and
        // an id that is not in the menu leaves the answer false.
        for (const window::MenuItem& item : d->systemMenu) {
            if (!item.separator && item.id == id && !item.grayed)
                accepted = true;
        }
        if (accepted)
            window::InputSystemCommand(d, id);
    });
}

// Answers the ids alone; TimerPeriod gives the period of one of them.
std::vector<UINT_PTR> Timers(HWND window) {
    return Read(window, std::vector<UINT_PTR>(), [&] {
        std::vector<UINT_PTR> ids;
        if (Window* d = DialogFrom(window)) {
            for (const auto& [id, period] : d->timers) ids.push_back(id);
        }
        return ids;
    });
}

// Zero stands both for a closed dialog and for a timer that is not set.
UINT TimerPeriod(HWND window, UINT_PTR id) {
    return Read(window, UINT{0}, [&] {
        Window* d = DialogFrom(window);
        if (d == nullptr)
            return UINT{0};
        // Uses find because indexing the map would add the missing timer, and a read must not
        // change the dialog.
        auto it = d->timers.find(id);
        return it == d->timers.end() ? UINT{0} : it->second;
    });
}

// Needs neither an enabled nor an initialised dialog, unlike the mouse and keyboard calls: a timer
// is not user input, so it also reaches a dialog that waits behind a modal box.
bool FireTimer(HWND window, UINT_PTR id) {
    return Input(window, [window, id](std::atomic<bool>& accepted) {
        Window* d = DialogFrom(window);
        accepted = d != nullptr && !d->ended && d->timers.count(id) != 0;
        if (accepted)
            window::DeliverTimer(d, id);
    });
}

// The answers have a mutex of their own, so they can be queued from the test's thread before a
// dialog is open. RunFileDialog takes them from the front.
void AnswerNextFileDialog(const std::string& path, DWORD filterIndex) {
    std::lock_guard lock(State().mutex);
    State().fileAnswers.push_back({false, path, filterIndex});
}

// A queued cancel holds its place in the order: with a cancel followed by an answer, the first
// dialog is cancelled and the second gets the path.
void CancelNextFileDialog() {
    std::lock_guard lock(State().mutex);
    State().fileAnswers.push_back({true, std::string(), 0});
}

void AnswerNextFolderDialog(const std::string& path) {
    std::lock_guard lock(State().mutex);
    State().folderAnswers.push_back({false, path});
}

void CancelNextFolderDialog() {
    std::lock_guard lock(State().mutex);
    State().folderAnswers.push_back({true, std::string()});
}

// The copy is made while the lock is held, so the caller can walk it while the window thread
// records further dialogs.
std::vector<FileDialogSeen> FileDialogsSeen() {
    std::lock_guard lock(State().mutex);
    return State().fileDialogsSeen;
}

std::vector<FolderDialogSeen> FolderDialogsSeen() {
    std::lock_guard lock(State().mutex);
    return State().folderDialogsSeen;
}

std::vector<std::string> ShellOpened() {
    std::lock_guard lock(State().mutex);
    return State().shellOpened;
}

// Stays in force for later opens until it is called with false or ResetDriver runs.
void FailShellOpens(bool fail) {
    DriverState& s = State();
    std::lock_guard lock(s.mutex);
    s.shellOpensFail = fail;
}

std::string Title(HWND dialog) {
    return Read(dialog, std::string(), [&] {
        Window* d = DialogFrom(dialog);
        return d ? d->text : std::string();
    });
}

// Zero stands for a closed dialog and for one that was made without a template.
int TemplateOf(HWND dialog) {
    return Read(dialog, 0, [&] {
        Window* d = DialogFrom(dialog);
        return d && d->dialogTemplate ? d->dialogTemplate->resourceId : 0;
    });
}

std::string TextOf(HWND dialog, int controlId) {
    return Read(dialog, std::string(), [&] {
        Window* c = ControlOf(dialog, controlId);
        if (c == nullptr)
            return std::string();
        // A drop-down list shows its selected item, so the text comes from items. With no
        // selection (-1) there is nothing to index and the answer is empty.
        if (c->cls == ControlClass::ComboBox) {
            return c->selection >= 0 ? c->items[static_cast<std::size_t>(c->selection)]
                                     : std::string();
        }
        return c->text;
    });
}

// Answers the control's own flag. A control in a disabled dialog can still be enabled here;
// IsDialogEnabled tells about the dialog.
bool IsEnabled(HWND dialog, int controlId) {
    return Read(dialog, false, [&] {
        Window* c = ControlOf(dialog, controlId);
        return c != nullptr && c->enabled;
    });
}

// Also the control's own flag, whatever the state of its dialog.
bool IsVisible(HWND dialog, int controlId) {
    return Read(dialog, false, [&] {
        Window* c = ControlOf(dialog, controlId);
        return c != nullptr && c->visible;
    });
}

UINT CheckOf(HWND dialog, int controlId) {
    // The constant is wrapped in UINT so that T and both branches of the lambda have the same
    // type.
    return Read(dialog, UINT{BST_UNCHECKED}, [&] {
        Window* c = ControlOf(dialog, controlId);
        return c != nullptr ? c->check : UINT{BST_UNCHECKED};
    });
}

bool IsRevealed(HWND dialog, int controlId) {
    return Read(dialog, false, [&] {
        Window* c = ControlOf(dialog, controlId);
        return c != nullptr && c->revealed;
    });
}

std::vector<std::string> Items(HWND dialog, int controlId) {
    return Read(dialog, std::vector<std::string>(), [&] {
        Window* c = ControlOf(dialog, controlId);
        return c != nullptr ? c->items : std::vector<std::string>();
    });
}

// An unknown control and a list with no selection both answer -1.
int Selection(HWND dialog, int controlId) {
    return Read(dialog, -1, [&] {
        Window* c = ControlOf(dialog, controlId);
        return c != nullptr ? c->selection : -1;
    });
}

int ProgressOf(HWND dialog, int controlId) {
    return Read(dialog, 0, [&] {
        Window* c = ControlOf(dialog, controlId);
        return c != nullptr ? c->progress : 0;
    });
}

std::string TooltipOf(HWND dialog, int controlId) {
    return Read(dialog, std::string(), [&] {
        Window* c = ControlOf(dialog, controlId);
        return c != nullptr ? c->tooltip : std::string();
    });
}

int FocusedId(HWND dialog) {
    // -2 keeps "no focus" apart from -1, the id Windows resources commonly give to static
    // controls.
    return Read(dialog, -2, [&] {
        Window* d = DialogFrom(dialog);
        return d != nullptr && d->focus != nullptr ? d->focus->id : -2;
    });
}

// The set field tells whether the control has a font of its own, while face, height and weight
// describe the font in effect. A control without its own font therefore answers false with the
// other fields still filled in.
FontSeen FontOf(HWND dialog, int controlId) {
    return Read(dialog, FontSeen(), [&] {
        FontSeen seen;
        Window* c = ControlOf(dialog, controlId);
        if (c == nullptr)
            return seen;
        const window::FontSpec spec = window::EffectiveFont(c);
        seen.set = c->font != nullptr;
        seen.face = spec.face;
        seen.height = spec.height;
        seen.weight = spec.weight;
        return seen;
    });
}

RECT RectOf(HWND dialog, int controlId) {
    // RECT() is zeroed, so an unknown control answers an empty rectangle at 0, 0.
    return Read(dialog, RECT(), [&] {
        Window* c = ControlOf(dialog, controlId);
        return c != nullptr ? c->rect : RECT();
    });
}

bool IsDialogEnabled(HWND dialog) {
    return Read(dialog, false, [&] {
        Window* d = DialogFrom(dialog);
        // Asks IsEnabledNow, the same test the input calls use, so the answer agrees with what
        // they accept.
        return d != nullptr && window::IsEnabledNow(d);
    });
}

bool IsTopmost(HWND dialog) {
    return Read(dialog, false, [&] {
        Window* d = DialogFrom(dialog);
        return d != nullptr && d->topmost;
    });
}

bool IsMinimised(HWND dialog) {
    return Read(dialog, false, [&] {
        Window* d = DialogFrom(dialog);
        return d != nullptr && d->minimised;
    });
}

// Answers null for a closed dialog as well as for one without an owner.
HWND OwnerOf(HWND dialog) {
    return Read(dialog, HWND{nullptr}, [&] {
        Window* d = DialogFrom(dialog);
        return d != nullptr && d->owner != nullptr ? d->owner->handle : HWND{nullptr};
    });
}

// The count belongs to no dialog, so there is no target window; it is still read on the window
// thread.
int LiveFonts() {
    return Read(nullptr, 0, [] { return window::LiveFontCount(); });
}

void SimulateNoDisplay(bool noDisplay) {
    window::SetNoDisplay(noDisplay);
}

// Does not close dialogs or stop timers; a test has to end its own dialogs first.
void ResetDriver() {
    {
        DriverState& s = State();
        // The inner block releases the lock before the window layer is called, so that call is not
        // made with the driver's mutex held.
        std::lock_guard lock(s.mutex);
        s.fileAnswers.clear();
        s.folderAnswers.clear();
        s.fileDialogsSeen.clear();
        s.folderDialogsSeen.clear();
        s.shellOpened.clear();
        s.shellOpensFail = false;
    }
    window::SetNoDisplay(false);
}

}  // namespace platform::headless
