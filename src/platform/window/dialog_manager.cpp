// The dialog manager: the model of every window, modal loops, messages to dialog procedures
// and the calls of dialog.h. Backends only draw what this decides.
#include <dlfcn.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/window/dialog_manager_internal.h"

namespace platform::window {

// The model is allocated once and not deleted here, so handles can still be looked up while other
// static objects are being destroyed at exit.
ManagerModel& TheModel() {
    static ManagerModel* const model = new ManagerModel;
    return *model;
}

// Windows, fonts and drop lists all draw from this one counter, so their values do not coincide.
// It only moves forward, so once an entry is erased its old handle finds nothing instead of a
// newer object.
std::uintptr_t NewHandleValue() {
    TheModel().nextHandle += 4;
    return TheModel().nextHandle;
}

// Without a backend the change stays in the model alone. Callers therefore update the model first
// and call this afterwards.
void Draw(Window* window, Aspect aspect) {
    if (Backend* backend = CurrentBackend())
        backend->Changed(window, aspect);
}

// MulDiv with rounding, as dialog units are mapped.
int Scale(int value, int numerator, int denominator) {
    // The product is taken in 64 bits so that it cannot overflow before the division.
    const long long product = static_cast<long long>(value) * numerator;
    // Adding half the denominator rounds to nearest, and working on the magnitude rounds negative
    // values the same way: 8 * 96 / 72 is 10.67 and gives 11, and -8 gives -11.
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : -((-product + half) / denominator));
}

RECT DialogUnitsToReference(short x, short y, short cx, short cy) {
    RECT r;
    r.left = Scale(x, kReferenceBaseX, 4);
    r.top = Scale(y, kReferenceBaseY, 8);
    r.right = r.left + Scale(cx, kReferenceBaseX, 4);
    r.bottom = r.top + Scale(cy, kReferenceBaseY, 8);
    return r;
}

// Gives null when the handle is unknown or belongs to something other than a dialog. If two
// controls share an id, the one that comes first in the template wins.
Window* Control(HWND dialog, int id) {
    Window* d = FromHandle(dialog);
    if (d == nullptr || !d->IsDialog())
        return nullptr;
    for (Window* c : d->controls) {
        if (c->id == id)
            return c;
    }
    return nullptr;
}

// The kind is tested first because the control class is filled in only for controls.
bool IsEdit(const Window* w) {
    return w->kind == WindowKind::Control && w->cls == ControlClass::Edit;
}
bool IsCombo(const Window* w) {
    return w->kind == WindowKind::Control && w->cls == ControlClass::ComboBox;
}

// Turns Escape or an unhandled WM_CLOSE into an IDCANCEL command. A disabled cancel button blocks
// it, but a dialog with no such button still gets the command, with a zero lParam. The dialog
// closes only if its procedure then calls EndDialog.
void SendCancel(Window* dialog) {
    Window* cancel = Control(dialog->handle, IDCANCEL);
    if (cancel != nullptr && !IsEnabledNow(cancel))
        return;
    SendToDialog(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                 static_cast<LPARAM>(FromHandleValue(cancel ? cancel->handle : nullptr)));
}

// The map owns the window, and the returned pointer is valid until Forget erases the entry. The
// caller fills in the remaining fields.
Window* NewWindow(WindowKind kind) {
    auto window = std::make_unique<Window>();
    const std::uintptr_t value = NewHandleValue();
    window->handle = ToHandle<HWND>(value);
    window->kind = kind;
    Window* raw = window.get();
    TheModel().windows[value] = std::move(window);
    return raw;
}

// Gives up the map's ownership, so neither the pointer nor the handle may be used afterwards.
void Forget(Window* window) {
    TheModel().windows.erase(FromHandleValue(window->handle));
}

Window* NewDialogFromTemplate(const DialogTemplate* t, DLGPROC procedure) {
    Window* d = NewWindow(WindowKind::Dialog);
    // A dialog is its own dialog, which lets DialogOf treat a control and a dialog alike.
    d->dialog = d;
    // Only the pointer is kept, and EffectiveFont reads the font through it later, so the template
    // has to outlive the dialog.
    d->dialogTemplate = t;
    d->procedure = procedure;
    d->style = t->style;
    d->exStyle = t->exStyle;
    d->text = t->title != nullptr ? t->title : "";
    // Only the size comes from the template; the corner starts at 0,0.
    d->rect = DialogUnitsToReference(0, 0, t->cx, t->cy);
    d->topmost = (t->style & DS_SYSMODAL) || (t->exStyle & WS_EX_TOPMOST);
    d->hasSystemMenu = (t->style & WS_SYSMENU) != 0;
    StandardSystemMenu(d);
    for (std::size_t i = 0; i < t->controlCount; ++i) {
        const DialogControl& tc = t->controls[i];
        Window* c = NewWindow(WindowKind::Control);
        c->dialog = d;
        c->cls = tc.kind;
        c->id = tc.id;
        c->style = tc.style;
        c->exStyle = tc.exStyle;
        c->iconResource = tc.iconResource;
        // Template text is not taken over for a combo box, which starts with empty text.
        c->text = tc.text != nullptr && tc.kind != ControlClass::ComboBox ? tc.text : "";
        c->enabled = !(tc.style & WS_DISABLED);
        c->visible = (tc.style & WS_VISIBLE) != 0;
        c->rect = DialogUnitsToReference(tc.x, tc.y, tc.cx, tc.cy);
        // Template order is kept, and it matters: Tab walks this list, and the searches by id and
        // for the default button take the first match.
        d->controls.push_back(c);
    }
    return d;
}

// Builds the dialog, runs its modal loop and tears it down, returning only when all that is done.
// A procedure may open another dialog from inside a message, so calls nest, and each one owns its
// window until it has unwound.
INT_PTR RunDialog(const DialogTemplate* t, HWND ownerHandle, DLGPROC procedure, LPARAM param) {
    Backend* backend = CurrentBackend();
    Window* d = NewDialogFromTemplate(t, procedure);
    // Only the top-level window of the owner is disabled, as the original does.
    d->owner = DialogOf(ownerHandle);
    if (d->owner != nullptr) {
        // This is a count and not a flag because one owner can have several modal dialogs. With
        // two open it stands at 2, and closing one leaves 1, so the owner stays disabled until the
        // last has gone.
        ++d->owner->modalChildren;
        Draw(d->owner, Aspect::Enabled);
    }
    TheModel().open.push_back(d);
    ++TheModel().loopDepth;
    backend->CreateView(d);
    OpenListChanged();

    Window* first = FirstTabStop(d);
    // The procedure gets the first tab stop as wParam and may call EndDialog right here. In that
    // case the view is never shown and the loop never runs, but the teardown below still does.
    const INT_PTR focusDefault =
        SendToDialog(d, WM_INITDIALOG, FromHandleValue(first ? first->handle : nullptr), param);
    if (focusDefault != FALSE && !d->ended) {
        // The tab stop is looked up again because the procedure may have disabled or hidden
        // controls meanwhile. A FALSE answer means it has set the focus itself, so nothing is
        // moved then.
        if (Window* tabStop = FirstTabStop(d))
            SetFocusTo(d, tabStop);
    }
    // From here on the input functions accept events; before this they refuse them, so no input
    // reaches a half-initialised dialog.
    d->initDone = true;
    OpenListChanged();
    if (!d->ended) {
        backend->ShowView(d);
        backend->RunModalLoop(d);
    }

    if (d->owner != nullptr) {
        // The owner is enabled again before this view is destroyed, the usual Win32 order, so that
        // activation can return to it.
        --d->owner->modalChildren;
        Draw(d->owner, Aspect::Enabled);
    }
    // DeliverTimer ignores ids that are no longer listed, so a tick already on its way is dropped
    // after this.
    d->timers.clear();
    d->timerCallbacks.clear();
    backend->DestroyView(d);
    SendToDialog(d, WM_DESTROY, 0, 0);
    // Read before Forget, which ends the life of the dialog that holds the result.
    const INT_PTR result = d->result;
    TheModel().open.erase(std::find(TheModel().open.begin(), TheModel().open.end(), d));
    if (d->menuHandle != nullptr)
        TheModel().menus.erase(FromHandleValue(d->menuHandle));
    // The controls go first because their list is part of the dialog.
    for (Window* c : d->controls) Forget(c);
    Forget(d);
    // A quit request has to stay set while nested dialogs unwind one after another. Only the
    // outermost clears it, so that the next dialog does not close at once.
    if (--TheModel().loopDepth == 0)
        TheModel().quit = false;
    OpenListChanged();
    return result;
}

// Accepts leading spaces, then a minus if signed, then digits to the very end. " 42" gives 42,
// while "42 " fails, and so does "-5" when unsigned. On failure the value is left untouched.
bool ParseInt(const std::string& text, bool isSigned, long long* value) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (isSigned && i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    // Catches empty text, text of spaces only and a lone minus.
    if (i == text.size())
        return false;
    long long v = 0;
    for (; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
        v = v * 10 + (text[i] - '0');
        // Checking after each digit keeps the 64-bit value from overflowing however long the text
        // is: 4294967295 passes and 4294967296 fails.
        if (v > 0xFFFFFFFFLL)
            return false;
    }
    if (negative)
        v = -v;
    // The signed range is narrower than the check in the loop: -2147483648 is accepted, 2147483648
    // is not.
    if (isSigned && (v > 0x7FFFFFFFLL || v < -0x80000000LL))
        return false;
    *value = v;
    return true;
}

bool QuitPending() {
    return TheModel().quit;
}

Window* FromHandle(HWND handle) {
    auto it = TheModel().windows.find(FromHandleValue(handle));
    return it == TheModel().windows.end() ? nullptr : it->second.get();
}

// Maps a control to the dialog it sits in and a dialog to itself, so an owner given as a control
// handle resolves to its top-level window.
Window* DialogOf(HWND handle) {
    Window* w = FromHandle(handle);
    return w == nullptr ? nullptr : w->dialog;
}

// The pointer carries no ownership. Once DeleteObject has dropped the entry, the font lasts only
// as long as something else shares it.
const FontSpec* FontFromHandle(HFONT font) {
    auto it = TheModel().fonts.find(FromHandleValue(font));
    return it == TheModel().fonts.end() ? nullptr : it->second.get();
}

// The control's own font comes first, then the font of the dialog template, then the defaults of
// FontSpec. A template font of 8 points becomes 8 * 96 / 72, rounded to 11, and so a height of
// -11.
FontSpec EffectiveFont(const Window* control) {
    if (control->font)
        return *control->font;
    FontSpec spec;
    const DialogTemplate* t = control->dialog ? control->dialog->dialogTemplate : nullptr;
    if (t != nullptr) {
        spec.face = t->fontFace != nullptr ? t->fontFace : "";
        // Points at 96 dots per inch, as a character height (a negative height).
        spec.height = -Scale(t->fontPoints, 96, 72);
        spec.weight = FW_NORMAL;
        spec.charSet = static_cast<DWORD>(t->fontCharset);
    }
    return spec;
}

// This is the live list, not a copy. Opening or closing a dialog changes it, so do not send
// messages while iterating over it.
const std::vector<Window*>& OpenDialogList() {
    return TheModel().open;
}

// Calls the procedure directly, so the message has been handled on return, possibly after a whole
// nested dialog. Default handling follows only on FALSE: WM_CLOSE becomes a cancel command, which
// comes back through here as WM_COMMAND, and WM_SYSCOMMAND goes to DefWindowProcA.
INT_PTR SendToDialog(Window* dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    const INT_PTR handled =
        dialog->procedure ? dialog->procedure(dialog->handle, message, wParam, lParam) : FALSE;
    if (handled == FALSE) {
        if (message == WM_CLOSE)
            SendCancel(dialog);
        if (message == WM_SYSCOMMAND)
            DefWindowProcA(dialog->handle, message, wParam, lParam);
    }
    return handled;
}

// Nothing is sent once the dialog has ended. Callers can therefore send several notices in a row:
// if the handler of the first calls EndDialog, the rest are dropped.
void Notify(Window* control, WORD code) {
    if (control->dialog == nullptr || control->dialog->ended)
        return;
    SendToDialog(control->dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(control->id), code),
                 static_cast<LPARAM>(FromHandleValue(control->handle)));
}

// An open modal child disables a dialog without touching its own flag, so whatever EnableWindow
// set is still there when the child closes.
bool IsEnabledNow(const Window* window) {
    if (window->IsDialog())
        return window->enabled && window->modalChildren == 0;
    return window->enabled;
}

// The common gate for user input to a control. Calls made by the program, such as SetDlgItemTextA,
// do not pass through it and also work on disabled or hidden controls.
bool AcceptsInput(const Window* control) {
    if (control == nullptr || control->kind != WindowKind::Control)
        return false;
    const Window* d = control->dialog;
    return d != nullptr && !d->ended && d->initDone && IsEnabledNow(d) && !d->minimised &&
           control->visible && control->enabled;
}

bool InputFocus(Window* control) {
    if (!AcceptsInput(control) || !control->TakesFocus())
        return false;
    SetFocusTo(control->dialog, control);
    return true;
}

// True means the click was accepted, even if it had no effect, as on a label.
bool InputClick(Window* c) {
    if (!AcceptsInput(c))
        return false;
    if (!c->TakesFocus())
        return true;  // labels, icons, group boxes: nothing happens
    SetFocusTo(c->dialog, c);
    if (c->cls == ControlClass::Button) {
        // The check state changes before BN_CLICKED goes out, so a handler that calls
        // IsDlgButtonChecked sees the new state. A state other than checked, including the
        // indeterminate one, turns into checked.
        if (c->IsAutoCheck())
            SetCheck(c, c->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
        if (c->IsAutoRadio())
            TickRadio(c);
        Notify(c, BN_CLICKED);
    } else if (c->cls == ControlClass::ComboBox) {
        // A click on a combo box is reported as its list opening and closing at once, without
        // changing the selection.
        Notify(c, CBN_DROPDOWN);
        Notify(c, CBN_CLOSEUP);
    }
    return true;
}

bool InputDropDown(Window* combo) {
    if (!AcceptsInput(combo) || !IsCombo(combo))
        return false;
    SetFocusTo(combo->dialog, combo);
    Notify(combo, CBN_DROPDOWN);
    Notify(combo, CBN_CLOSEUP);
    return true;
}

// Plays a complete choice from the list in one call: open, select, close, then the change notice.
// An index outside the list is refused before anything happens.
bool InputSelect(Window* combo, int index) {
    if (!AcceptsInput(combo) || !IsCombo(combo))
        return false;
    if (index < 0 || static_cast<std::size_t>(index) >= combo->items.size())
        return false;
    SetFocusTo(combo->dialog, combo);
    Notify(combo, CBN_DROPDOWN);
    // Compared after CBN_DROPDOWN, whose handler may have moved the selection itself. Choosing the
    // entry already selected still opens and closes the list but sends no CBN_SELCHANGE.
    const bool changed = combo->selection != index;
    combo->selection = index;
    Draw(combo, Aspect::Selection);
    Notify(combo, CBN_CLOSEUP);
    if (changed)
        Notify(combo, CBN_SELCHANGE);
    return true;
}

bool InputListShown(Window* combo, bool shown) {
    if (!AcceptsInput(combo) || !IsCombo(combo))
        return false;
    Notify(combo, shown ? CBN_DROPDOWN : CBN_CLOSEUP);
    return true;
}

// Sends only the change notice, unlike InputSelect; the notices for opening and closing come
// separately through InputListShown. Picking the current entry succeeds silently.
bool InputPick(Window* combo, int index) {
    if (!AcceptsInput(combo) || !IsCombo(combo))
        return false;
    if (index < 0 || static_cast<std::size_t>(index) >= combo->items.size())
        return false;
    if (combo->selection == index)
        return true;
    combo->selection = index;
    Draw(combo, Aspect::Selection);
    Notify(combo, CBN_SELCHANGE);
    return true;
}

bool InputCharacter(Window* c, char ch) {
    if (!AcceptsInput(c) || !IsEdit(c) || (c->style & ES_READONLY))
        return false;
    // The cast is needed because isdigit is undefined for negative char values other than EOF.
    if ((c->style & ES_NUMBER) && !std::isdigit(static_cast<unsigned char>(ch)))
        return false;
    SetFocusTo(c->dialog, c);
    // There is no caret in the model, so typing always adds at the end.
    c->text.push_back(ch);
    Draw(c, Aspect::Text);
    Notify(c, EN_CHANGE);
    return true;
}

// The whole text is checked before anything is stored, so one bad character leaves the field as it
// was. Empty text passes the ES_NUMBER check, so a number field can be cleared. Unlike
// InputCharacter, this does not move the focus.
bool InputReplaceText(Window* c, const std::string& text) {
    if (!AcceptsInput(c) || !IsEdit(c) || (c->style & ES_READONLY))
        return false;
    if (c->style & ES_NUMBER) {
        for (char ch : text) {
            if (!std::isdigit(static_cast<unsigned char>(ch)))
                return false;
        }
    }
    if (c->text == text)
        return true;
    c->text = text;
    Draw(c, Aspect::Text);
    Notify(c, EN_CHANGE);
    return true;
}

// False means the dialog takes no input at the moment. Once past that check the answer is true,
// even if the key changed nothing.
bool InputKey(Window* d, Keystroke key) {
    if (d == nullptr || !d->IsDialog() || d->ended || !d->initDone || !IsEnabledNow(d)) {
        return false;
    }
    Window* focus = d->focus;
    switch (key) {
        case Keystroke::Escape:
            SendCancel(d);
            return true;
        case Keystroke::Enter: {
            // A focused push button takes Enter ahead of the default button.
            if (focus != nullptr && focus->IsPushButton() && AcceptsInput(focus)) {
                Notify(focus, BN_CLICKED);
                return true;
            }
            Window* def = nullptr;
            for (Window* c : d->controls) {
                if (c->cls == ControlClass::Button && c->ButtonType() == BS_DEFPUSHBUTTON) {
                    def = c;
                    break;
                }
            }
            if (def != nullptr) {
                // A default button that cannot be clicked still uses up the key; IDOK is not tried
                // in its place.
                if (AcceptsInput(def))
                    Notify(def, BN_CLICKED);
                return true;
            }
            Window* ok = Control(d->handle, IDOK);
            // With no default button, IDOK is sent even if no control has that id, and then lParam
            // is zero. Only a disabled OK button holds it back.
            if (ok == nullptr || IsEnabledNow(ok)) {
                SendToDialog(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                             static_cast<LPARAM>(FromHandleValue(ok ? ok->handle : nullptr)));
            }
            return true;
        }
        case Keystroke::Space:
            if (focus != nullptr && focus->cls == ControlClass::Button && AcceptsInput(focus)) {
                // Going through InputClick makes Space toggle check boxes and tick radio buttons
                // just as a click does.
                InputClick(focus);
            }
            return true;
        case Keystroke::Tab:
        case Keystroke::ShiftTab: {
            const auto& list = d->controls;
            const std::size_t n = list.size();
            if (n == 0)
                return true;
            // Without a focus the start is chosen so that the first step lands on an end of the
            // list. With 5 controls, Tab starts at 4 and steps to 0, and Shift+Tab starts at 0 and
            // steps to 4.
            std::size_t i = focus ? IndexOf(d, focus) : (key == Keystroke::Tab ? n - 1 : 0);
            // At most n steps are taken, so the walk ends even if no control can take the focus.
            for (std::size_t step = 0; step < n; ++step) {
                i = key == Keystroke::Tab ? (i + 1) % n : (i + n - 1) % n;
                Window* c = list[i];
                if ((c->style & WS_TABSTOP) && CanFocus(c)) {
                    SetFocusTo(d, c);
                    break;
                }
            }
            return true;
        }
        case Keystroke::Up:
        case Keystroke::Down:
        case Keystroke::Left:
        case Keystroke::Right: {
            if (focus == nullptr)
                return true;
            const bool forward = key == Keystroke::Down || key == Keystroke::Right;
            if (IsCombo(focus)) {
                const int count = static_cast<int>(focus->items.size());
                const int next = std::clamp(focus->selection + (forward ? 1 : -1), 0, count - 1);
                // The arrows stop at the ends and do not wrap. With 3 entries and index 2
                // selected, Down is clamped back to 2, so nothing is redrawn or sent.
                if (count > 0 && next != focus->selection) {
                    focus->selection = next;
                    Draw(focus, Aspect::Selection);
                    Notify(focus, CBN_SELCHANGE);
                }
                return true;
            }
            if (focus->cls != ControlClass::Button)
                return true;
            std::vector<Window*> group = GroupOf(d, focus);
            const std::size_t n = group.size();
            std::size_t i = static_cast<std::size_t>(std::find(group.begin(), group.end(), focus) -
                                                     group.begin());
            // Starting at step 1 leaves out the focused button itself. The walk wraps inside the
            // group: from index 2 of 3, forward goes to 0.
            for (std::size_t step = 1; step < n; ++step) {
                Window* c = group[forward ? (i + step) % n : (i + n - step) % n];
                if (CanFocus(c)) {
                    SetFocusTo(d, c);
                    // Arriving on an automatic radio button also ticks it and reports a click;
                    // other buttons only get the focus.
                    if (c->IsAutoRadio()) {
                        TickRadio(c);
                        Notify(c, BN_CLICKED);
                    }
                    break;
                }
            }
            return true;
        }
        case Keystroke::Backspace:
            if (focus != nullptr && IsEdit(focus) && !(focus->style & ES_READONLY) &&
                !focus->text.empty()) {
                focus->text.pop_back();
                Draw(focus, Aspect::Text);
                Notify(focus, EN_CHANGE);
            }
            return true;
    }
    return true;
}

bool InputSystemCommand(Window* d, UINT id) {
    if (d == nullptr || !d->IsDialog() || d->ended || !d->initDone || !IsEnabledNow(d) ||
        !d->hasSystemMenu) {
        return false;
    }
    // Only an entry that is in the menu, is not a separator and is not grayed can be triggered.
    auto it = std::find_if(d->systemMenu.begin(), d->systemMenu.end(),
                           [&](const MenuItem& m) { return !m.separator && m.id == id; });
    if (it == d->systemMenu.end() || it->grayed)
        return false;
    SendToDialog(d, WM_SYSCOMMAND, id, 0);
    return true;
}

// True means the request was delivered, not that the dialog closed. The procedure sees
// WM_SYSCOMMAND first, and SendToDialog passes it to DefWindowProcA if the answer is FALSE.
bool InputClose(Window* d) {
    if (d == nullptr || !d->IsDialog() || d->ended || !d->initDone || !IsEnabledNow(d) ||
        !d->hasSystemMenu) {
        return false;
    }
    SendToDialog(d, WM_SYSCOMMAND, SC_CLOSE, 0);
    return true;
}

bool InputDrop(Window* d, const std::vector<std::string>& paths) {
    if (d == nullptr || !d->IsDialog() || d->ended || !d->initDone || !IsEnabledNow(d) ||
        !(d->exStyle & WS_EX_ACCEPTFILES) || paths.empty()) {
        return false;
    }
    const std::uintptr_t value = NewHandleValue();
    // The paths are stored under a fresh handle, which travels as wParam and is what
    // DragQueryFileA looks up while the procedure runs.
    TheModel().drops[value] = paths;
    SendToDialog(d, WM_DROPFILES, value, 0);
    // The drop's list lives while the message is handled, whether or not DragFinish came.
    TheModel().drops.erase(value);
    return true;
}

// A tick can arrive after KillTimer or after the dialog has ended, so the id is checked against
// the live list first. A callback replaces the WM_TIMER message; the procedure does not get both.
void DeliverTimer(Window* w, UINT_PTR id) {
    if (w == nullptr || w->ended || w->timers.count(id) == 0)
        return;
    auto cb = w->timerCallbacks.find(id);
    if (cb != w->timerCallbacks.end() && cb->second != nullptr) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
        // The count is cut to 32 bits and wraps after about 49.7 days. The iterator is not used
        // after the call, since the callback may remove its own timer.
        cb->second(w->handle, WM_TIMER, id, static_cast<DWORD>(ms.count()));
        return;
    }
    SendToDialog(w, WM_TIMER, id, 0);
}

int LiveFontCount() {
    return static_cast<int>(TheModel().fonts.size());
}

}  // namespace platform::window

namespace platform {

using namespace platform::window;
using WindowModel = platform::window::Window;

void RegisterDialogTemplate(const DialogTemplate* dialogTemplate) {
    if (dialogTemplate == nullptr)
        return;
    // Templates have a lock of their own, so registering and finding them does not need the window
    // thread.
    std::lock_guard lock(TheModel().templateMutex);
    // The pointer is stored without a copy, so the template must stay alive. A second template
    // with the same id replaces the first.
    TheModel().templates[dialogTemplate->resourceId] = dialogTemplate;
}

const DialogTemplate* FindDialogTemplate(int resourceId) {
    std::lock_guard lock(TheModel().templateMutex);
    auto it = TheModel().templates.find(resourceId);
    return it == TheModel().templates.end() ? nullptr : it->second;
}

INT_PTR DialogBoxParamA(HINSTANCE, const char* templateName, HWND owner, DLGPROC procedure,
                        LPARAM initParam) {
    if (!WindowSystemAvailable())
        return -1;
    // A resource number arrives packed into the pointer, as MAKEINTRESOURCE does, so the pointer
    // value itself is examined and never dereferenced.
    const auto name = reinterpret_cast<std::uintptr_t>(templateName);
    if (name > 0xFFFF)
        return -1;  // templates are known by number only
    const DialogTemplate* t = FindDialogTemplate(static_cast<int>(name));
    if (t == nullptr)
        return -1;
    INT_PTR answer = -1;
    // The lambda captures locals by reference, so this relies on the call not returning before the
    // lambda has finished. The same holds for the RunOnWindowThread calls below.
    RunDialogOnWindowThread(owner, [&] { answer = RunDialog(t, owner, procedure, initParam); });
    return answer;
}

// Only marks the dialog as ended and stores the result; RunDialog does the teardown once its loop
// returns. A second call gives FALSE and keeps the first result.
BOOL EndDialog(HWND dialog, INT_PTR result) {
    BOOL ok = FALSE;
    RunOnWindowThread(dialog, [&] {
        WindowModel* d = FromHandle(dialog);
        if (d == nullptr || !d->IsDialog() || d->ended)
            return;
        d->ended = true;
        d->result = result;
        ok = TRUE;
    });
    if (ok) {
        // Wakes the backend after the flag is set, so that a waiting modal loop can notice it.
        if (Backend* backend = CurrentBackend())
            backend->Wake();
    }
    return ok;
}

void PostQuitMessage(int) {
    RunOnWindowThread(nullptr, [] {
        // A quit with no dialog running is ignored; if kept, it would close the next dialog to
        // open.
        if (TheModel().loopDepth > 0)
            TheModel().quit = true;
    });
    if (Backend* backend = CurrentBackend())
        backend->Wake();
}

HWND GetDlgItem(HWND dialog, int controlId) {
    HWND found = nullptr;
    RunOnWindowThread(dialog, [&] {
        if (WindowModel* c = Control(dialog, controlId))
            found = c->handle;
    });
    return found;
}

int GetDlgCtrlID(HWND control) {
    int id = 0;
    RunOnWindowThread(control, [&] {
        WindowModel* c = FromHandle(control);
        if (c != nullptr && c->kind == WindowKind::Control)
            id = c->id;
    });
    return id;
}

// For a control this is its dialog. For a dialog it is the owner, which RunDialog has already
// resolved to a top-level window, or null if there is none.
HWND GetParent(HWND control) {
    HWND parent = nullptr;
    RunOnWindowThread(control, [&] {
        WindowModel* c = FromHandle(control);
        if (c != nullptr && c->kind == WindowKind::Control)
            parent = c->dialog->handle;
        if (c != nullptr && c->IsDialog() && c->owner != nullptr)
            parent = c->owner->handle;
    });
    return parent;
}

BOOL IsWindow(HWND window) {
    BOOL alive = FALSE;
    RunOnWindowThread(window, [&] { alive = FromHandle(window) != nullptr; });
    return alive;
}

BOOL SetDlgItemTextA(HWND dialog, int controlId, const char* text) {
    BOOL ok = FALSE;
    RunOnWindowThread(dialog, [&] {
        if (WindowModel* c = Control(dialog, controlId)) {
            SetText(c, text ? text : "", true);
            ok = TRUE;
        }
    });
    return ok;
}

UINT GetDlgItemTextA(HWND dialog, int controlId, char* text, int maxCount) {
    int n = 0;
    // Emptied in advance so that a missing control leaves an empty string and not old buffer
    // contents.
    if (text != nullptr && maxCount > 0)
        text[0] = '\0';
    RunOnWindowThread(dialog, [&] {
        if (WindowModel* c = Control(dialog, controlId))
            n = CopyOut(TextOfWindow(c), text, maxCount);
    });
    return static_cast<UINT>(n);
}

BOOL SetDlgItemInt(HWND dialog, int controlId, UINT value, BOOL isSigned) {
    // The longest text, "-2147483648", needs 12 bytes with its terminator.
    char buffer[16];
    if (isSigned) {
        // The same bits are read as signed here, so 0xFFFFFFFF is written as "-1".
        std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(value));
    } else {
        std::snprintf(buffer, sizeof buffer, "%u", value);
    }
    return SetDlgItemTextA(dialog, controlId, buffer);
}

// The text is copied on the window thread and parsed afterwards on the caller's. Zero is returned
// both for "0" and on failure, and only translated tells them apart. A signed "-1" comes back as
// 0xFFFFFFFF.
UINT GetDlgItemInt(HWND dialog, int controlId, BOOL* translated, BOOL isSigned) {
    std::string text;
    bool found = false;
    RunOnWindowThread(dialog, [&] {
        if (WindowModel* c = Control(dialog, controlId)) {
            text = TextOfWindow(c);
            found = true;
        }
    });
    long long value = 0;
    const bool ok = found && ParseInt(text, isSigned != FALSE, &value);
    if (translated != nullptr)
        *translated = ok ? TRUE : FALSE;
    return ok ? static_cast<UINT>(value) : 0;
}

BOOL CheckDlgButton(HWND dialog, int controlId, UINT check) {
    BOOL ok = FALSE;
    RunOnWindowThread(dialog, [&] {
        WindowModel* c = Control(dialog, controlId);
        if (c != nullptr && c->cls == ControlClass::Button) {
            SetCheck(c, check);
            ok = TRUE;
        }
    });
    return ok;
}

// A missing control, or one that is not a button, also reads as unchecked.
UINT IsDlgButtonChecked(HWND dialog, int controlId) {
    UINT check = BST_UNCHECKED;
    RunOnWindowThread(dialog, [&] {
        WindowModel* c = Control(dialog, controlId);
        if (c != nullptr && c->cls == ControlClass::Button)
            check = c->check;
    });
    return check;
}

BOOL SetWindowTextA(HWND window, const char* text) {
    BOOL ok = FALSE;
    RunOnWindowThread(window, [&] {
        if (WindowModel* w = FromHandle(window)) {
            SetText(w, text ? text : "", true);
            ok = TRUE;
        }
    });
    return ok;
}

int GetWindowTextA(HWND window, char* text, int maxCount) {
    int n = 0;
    if (text != nullptr && maxCount > 0)
        text[0] = '\0';
    RunOnWindowThread(window, [&] {
        if (WindowModel* w = FromHandle(window))
            n = CopyOut(TextOfWindow(w), text, maxCount);
    });
    return n;
}

// The terminator is not counted, so a buffer for GetWindowTextA needs one more byte.
int GetWindowTextLengthA(HWND window) {
    int n = 0;
    RunOnWindowThread(window, [&] {
        if (WindowModel* w = FromHandle(window))
            n = static_cast<int>(TextOfWindow(w).size());
    });
    return n;
}

// Returns whether the window was disabled before, not whether the call succeeded. An owner with an
// open modal dialog counts as disabled here even if its own flag is set.
BOOL EnableWindow(HWND window, BOOL enable) {
    BOOL wasDisabled = FALSE;
    RunOnWindowThread(window, [&] {
        WindowModel* w = FromHandle(window);
        if (w == nullptr)
            return;
        wasDisabled = IsEnabledNow(w) ? FALSE : TRUE;
        // Compares the window's own flag and not IsEnabledNow, so a change made while a modal
        // child is open is stored and takes effect later.
        if (w->enabled != (enable != FALSE)) {
            w->enabled = enable != FALSE;
            Draw(w, Aspect::Enabled);
        }
    });
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND window) {
    BOOL enabled = FALSE;
    RunOnWindowThread(window, [&] {
        WindowModel* w = FromHandle(window);
        enabled = w != nullptr && IsEnabledNow(w);
    });
    return enabled;
}

BOOL ShowWindow(HWND window, int command) {
    BOOL wasVisible = FALSE;
    RunOnWindowThread(window, [&] {
        WindowModel* w = FromHandle(window);
        if (w == nullptr)
            return;
        wasVisible = w->visible ? TRUE : FALSE;
        // Minimising and restoring leave the visible flag alone. Of the other commands, SW_HIDE
        // hides and the rest show.
        if (w->IsDialog() && (command == SW_MINIMIZE || command == SW_RESTORE)) {
            SetMinimised(w, command == SW_MINIMIZE);
            return;
        }
        const bool show = command != SW_HIDE;
        if (w->visible != show) {
            w->visible = show;
            Draw(w, Aspect::Visible);
        }
    });
    return wasVisible;
}

BOOL IsWindowVisible(HWND window) {
    BOOL visible = FALSE;
    RunOnWindowThread(window, [&] {
        WindowModel* w = FromHandle(window);
        visible = w != nullptr && w->visible;
    });
    return visible;
}

// Only the two user data slots can be written; other indexes return 0 and store nothing. The first
// write to a slot also returns 0, because the map creates the entry with that value.
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
    LONG_PTR old = 0;
    RunOnWindowThread(window, [&] {
        WindowModel* w = FromHandle(window);
        if (w == nullptr || (index != GWLP_USERDATA && index != DWLP_USER))
            return;
        old = w->longs[index];
        w->longs[index] = value;
    });
    return old;
}

LONG_PTR GetWindowLongPtrA(HWND window, int index) {
    LONG_PTR value = 0;
    RunOnWindowThread(window, [&] {
        WindowModel* w = FromHandle(window);
        if (w == nullptr)
            return;
        auto it = w->longs.find(index);
        if (it != w->longs.end())
            value = it->second;
    });
    return value;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
    BOOL ok = FALSE;
    RunOnWindowThread(window, [&] {
        WindowModel* w = FromHandle(window);
        if (w == nullptr || w->kind != WindowKind::Control)
            return;
        w->rect = RECT{x, y, x + width, y + height};
        Draw(w, Aspect::Rect);
        ok = TRUE;
    });
    return ok;
}

// Returns the rectangle as the model holds it, not screen coordinates: a control's is relative to
// its dialog, and a dialog's starts at 0,0.
BOOL GetWindowRect(HWND window, RECT* rect) {
    BOOL ok = FALSE;
    RunOnWindowThread(window, [&] {
        WindowModel* w = FromHandle(window);
        if (w == nullptr || rect == nullptr)
            return;
        *rect = w->rect;
        ok = TRUE;
    });
    return ok;
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    BOOL ok = FALSE;
    RunOnWindowThread(window, [&] {
        WindowModel* w = FromHandle(window);
        if (w == nullptr)
            return;
        // Any known window gives TRUE, even if the flags leave nothing to change.
        ok = TRUE;
        if (w->IsDialog() && (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST)) {
            const bool topmost = insertAfter == HWND_TOPMOST;
            if (w->topmost != topmost) {
                w->topmost = topmost;
                Draw(w, Aspect::Topmost);
            }
        }
        if (w->kind == WindowKind::Control && !((flags & SWP_NOMOVE) && (flags & SWP_NOSIZE))) {
            RECT r = w->rect;
            if (!(flags & SWP_NOMOVE)) {
                // The move comes first and keeps the size, and resizing then counts from the new
                // corner. From {10,10,60,30}, moving to 20,20 gives {20,20,70,40}, and a size of
                // 80 by 20 then gives {20,20,100,40}.
                r = RECT{x, y, x + (r.right - r.left), y + (r.bottom - r.top)};
            }
            if (!(flags & SWP_NOSIZE)) {
                r.right = r.left + cx;
                r.bottom = r.top + cy;
            }
            w->rect = r;
            Draw(w, Aspect::Rect);
        }
    });
    return ok;
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT milliseconds, TIMERPROC callback) {
    UINT_PTR answer = 0;
    RunOnWindowThread(window, [&] {
        WindowModel* w = FromHandle(window);
        if (w == nullptr || !w->IsDialog() || w->ended)
            return;
        w->timers[id] = milliseconds;
        w->timerCallbacks[id] = callback;
        Draw(w, Aspect::Timers);
        answer = id != 0 ? id : 1;
    });
    return answer;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
    BOOL ok = FALSE;
    RunOnWindowThread(window, [&] {
        WindowModel* w = FromHandle(window);
        if (w == nullptr || w->timers.erase(id) == 0)
            return;
        // The callback goes together with the timer, so that a later timer with the same id does
        // not find it.
        w->timerCallbacks.erase(id);
        Draw(w, Aspect::Timers);
        ok = TRUE;
    });
    return ok;
}

HFONT CreateFontA(int height, int width, int, int, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD, DWORD, DWORD, DWORD,
                  const char* faceName) {
    HFONT font = nullptr;
    RunOnWindowThread(nullptr, [&] {
        auto spec = std::make_shared<FontSpec>();
        spec->height = height;
        spec->width = width;
        spec->weight = weight;
        spec->italic = italic != 0;
        spec->underline = underline != 0;
        spec->strikeOut = strikeOut != 0;
        spec->charSet = charSet;
        spec->face = faceName != nullptr ? faceName : "";
        const std::uintptr_t value = NewHandleValue();
        TheModel().fonts[value] = std::move(spec);
        font = ToHandle<HFONT>(value);
    });
    return font;
}

// Only fonts are known here; any other handle gives FALSE.
BOOL DeleteObject(HGDIOBJ object) {
    BOOL ok = FALSE;
    RunOnWindowThread(nullptr, [&] { ok = TheModel().fonts.erase(FromHandleValue(object)) ? TRUE : FALSE; });
    return ok;
}

HWND CreateWindowExA(DWORD, const char* className, const char*, DWORD, int, int, int, int, HWND,
                     HMENU, HINSTANCE, void*) {
    // Values up to 0xFFFF are class atoms and not string pointers, so they must be turned away
    // before strcasecmp reads the name.
    if (className == nullptr || reinterpret_cast<std::uintptr_t>(className) <= 0xFFFF) {
        return nullptr;
    }
    if (strcasecmp(className, TOOLTIPS_CLASSA) != 0)
        return nullptr;
    HWND window = nullptr;
    RunOnWindowThread(nullptr, [&] { window = NewWindow(WindowKind::Tooltip)->handle; });
    return window;
}

// Only tooltips can be destroyed this way. A dialog is closed with EndDialog, and its controls go
// with it.
BOOL DestroyWindow(HWND window) {
    BOOL ok = FALSE;
    RunOnWindowThread(window, [&] {
        WindowModel* w = FromHandle(window);
        if (w == nullptr || w->kind != WindowKind::Tooltip)
            return;
        Forget(w);
        ok = TRUE;
    });
    return ok;
}

UINT DragQueryFileA(HDROP drop, UINT index, char* file, UINT size) {
    UINT answer = 0;
    if (file != nullptr && size > 0)
        file[0] = '\0';
    RunOnWindowThread(nullptr, [&] {
        auto it = TheModel().drops.find(FromHandleValue(drop));
        if (it == TheModel().drops.end())
            return;
        const auto& paths = it->second;
        // Asks for the number of files. This must be tested before the range check, which would
        // reject the value as too large.
        if (index == 0xFFFFFFFFu) {
            answer = static_cast<UINT>(paths.size());
            return;
        }
        if (index >= paths.size())
            return;
        // Without a buffer the answer is the length of the path, not counting the terminator.
        if (file == nullptr) {
            answer = static_cast<UINT>(paths[index].size());
            return;
        }
        answer = static_cast<UINT>(CopyOut(paths[index], file, static_cast<int>(size)));
    });
    return answer;
}

// Lets the procedure release the list early. InputDrop erases the same handle afterwards, which
// does nothing if it is already gone.
void DragFinish(HDROP drop) {
    RunOnWindowThread(nullptr, [&] { TheModel().drops.erase(FromHandleValue(drop)); });
}

}  // namespace platform
