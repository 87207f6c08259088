// User input as every backend reports it: clicks, keys, typed text, picks in drop-down lists,
// system commands, the close box and dropped files. Each call first checks that input can
// reach its target (an open, enabled dialog not behind a modal box; a visible, enabled
// control), then does what the user's action does and sends its notifications.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "platform/window/dialog_manager_internal.h"

namespace platform::window {

// The gate for input to a control. Null is allowed and refused, which lets callers pass a lookup
// result straight in. The dialog must be initialised, enabled, not ended and not minimised, and
// the control itself visible and enabled.
bool AcceptsInput(const Window* control) {
    if (control == nullptr || control->kind != WindowKind::Control)
        return false;
    const Window* d = control->dialog;
    return d != nullptr && !d->ended && d->initDone && IsEnabledNow(d) && !d->minimised &&
           control->visible && control->enabled;
}

// Answers false for a control that does not take the focus, such as a label, and leaves the focus
// where it was.
bool InputFocus(Window* control) {
    if (!AcceptsInput(control) || !control->TakesFocus())
        return false;
    SetFocusTo(control->dialog, control);
    return true;
}

// True means that the click reached the control, even when it had no effect.
bool InputClick(Window* c) {
    if (!AcceptsInput(c))
        return false;
    if (!c->TakesFocus())
        return true;  // labels, icons, group boxes: nothing happens
    // The focus moves before the click is announced, so a handler already finds it on this
    // control.
    SetFocusTo(c->dialog, c);
    if (c->cls == ControlClass::Button) {
        // The check changes before BN_CLICKED, so the handler reads the new state. Any state other
        // than checked, the indeterminate one included, becomes checked.
        if (c->IsAutoCheck())
            SetCheck(c, c->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
        if (c->IsAutoRadio())
            TickRadio(c);
        Notify(c, BN_CLICKED);
    } else if (c->cls == ControlClass::ComboBox) {
        // The list opens and closes in one go, with the selection unchanged.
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

// Picks an item as one complete action: focus, open, select, close. The new selection is in place
// before CBN_CLOSEUP, so a handler of either later message reads it.
bool InputSelect(Window* combo, int index) {
    if (!AcceptsInput(combo) || !IsCombo(combo))
        return false;
    if (index < 0 || static_cast<std::size_t>(index) >= combo->items.size())
        return false;
    SetFocusTo(combo->dialog, combo);
    Notify(combo, CBN_DROPDOWN);
    // Compared before the new index is stored, or the two would always be equal and CBN_SELCHANGE
    // would not be sent.
    const bool changed = combo->selection != index;
    combo->selection = index;
    Draw(combo, Aspect::Selection);
    Notify(combo, CBN_CLOSEUP);
    if (changed)
        Notify(combo, CBN_SELCHANGE);
    return true;
}

// Reports one half of opening or closing a list. Together with InputPick it lets a backend report
// in steps what InputSelect does in a single call.
bool InputListShown(Window* combo, bool shown) {
    if (!AcceptsInput(combo) || !IsCombo(combo))
        return false;
    Notify(combo, shown ? CBN_DROPDOWN : CBN_CLOSEUP);
    return true;
}

// Sends neither CBN_DROPDOWN nor CBN_CLOSEUP and does not move the focus. Picking the item already
// selected succeeds without a notification.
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

// Appends one char at the end of the text. The control is stored and drawn before EN_CHANGE, so
// the handler reads the text with the new character.
bool InputCharacter(Window* c, char ch) {
    if (!AcceptsInput(c) || !IsEdit(c) || (c->style & ES_READONLY))
        return false;
    // isdigit is undefined for negative values other than EOF, and a char above 127 is negative
    // where char is signed; hence the cast.
    if ((c->style & ES_NUMBER) && !std::isdigit(static_cast<unsigned char>(ch)))
        return false;
    SetFocusTo(c->dialog, c);
    c->text.push_back(ch);
    Draw(c, Aspect::Text);
    Notify(c, EN_CHANGE);
    return true;
}

// All or nothing, unlike typing: replacing with "12a" in a digits-only edit is refused and the old
// text stays.
bool InputReplaceText(Window* c, const std::string& text) {
    if (!AcceptsInput(c) || !IsEdit(c) || (c->style & ES_READONLY))
        return false;
    if (c->style & ES_NUMBER) {
        for (char ch : text) {
            if (!std::isdigit(static_cast<unsigned char>(ch)))
                return false;
        }
    }
    // Equal text counts as success but sends no EN_CHANGE, since nothing changed.
    if (c->text == text)
        return true;
    c->text = text;
    Draw(c, Aspect::Text);
    Notify(c, EN_CHANGE);
    return true;
}

namespace {

// Enter clicks the focused push button, else the default push button, else sends IDOK.
void PressEnter(Window* d, Window* focus) {
    // A focused push button wins over the default one. It has the focus already, so the
    // notification alone does the work of a click.
    if (focus != nullptr && focus->IsPushButton() && AcceptsInput(focus)) {
        Notify(focus, BN_CLICKED);
        return;
    }
    Window* def = nullptr;
    // The first default push button in the list wins if there are several.
    for (Window* c : d->controls) {
        if (c->cls == ControlClass::Button && c->ButtonType() == BS_DEFPUSHBUTTON) {
            def = c;
            break;
        }
    }
    if (def != nullptr) {
        // A default button that cannot take input swallows Enter; IDOK is not tried in its place.
        if (AcceptsInput(def))
            Notify(def, BN_CLICKED);
        return;
    }
    // Reached only when no default button exists. The command is sent even if no control has the
    // id IDOK, with a null handle then; a disabled IDOK control blocks it.
    Window* ok = Control(d->handle, IDOK);
    if (ok == nullptr || IsEnabledNow(ok)) {
        SendToDialog(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     static_cast<LPARAM>(FromHandleValue(ok ? ok->handle : nullptr)));
    }
}

// Tab and Shift+Tab move the focus to the next or the previous tab stop that can take it.
void PressTab(Window* d, Window* focus, bool forward) {
    const auto& list = d->controls;
    const std::size_t n = list.size();
    if (n == 0)
        return;
    // Without a focus the start lies one step before the wanted end. With four controls, forward
    // starts at 3 and first tries (3 + 1) % 4 = 0; backward starts at 0 and first tries (0 + 3) %
    // 4 = 3.
    std::size_t i = focus ? IndexOf(d, focus) : (forward ? n - 1 : 0);
    // At most n steps, so the search goes round once and ends even when the dialog has no tab
    // stop.
    for (std::size_t step = 0; step < n; ++step) {
        // Adding n before subtracting 1 keeps the unsigned index from wrapping below zero.
        i = forward ? (i + 1) % n : (i + n - 1) % n;
        Window* c = list[i];
        if (IsTabStop(d, c)) {
            SetFocusTo(d, c);
            break;
        }
    }
}

// An arrow key steps a drop-down list's selection, or moves the focus among the radio buttons
// of a radio button's group (ticking an automatic one it lands on). From any other control it
// does nothing: a check box or a push button that shares a group with radio buttons would
// otherwise tick one of them.
void PressArrow(Window* d, Window* focus, bool forward) {
    if (focus == nullptr)
        return;
    if (IsCombo(focus)) {
        const int count = static_cast<int>(focus->items.size());
        const int next = std::clamp(focus->selection + (forward ? 1 : -1), 0, count - 1);
        // The clamp stops at both ends: with three items and the last one (2) selected, Down gives
        // 2 again and nothing is sent. From no selection (-1), Down gives 0.
        if (count > 0 && next != focus->selection) {
            focus->selection = next;
            Draw(focus, Aspect::Selection);
            Notify(focus, CBN_SELCHANGE);
        }
        return;
    }
    if (!focus->IsAutoRadio())
        return;
    std::vector<Window*> group = GroupOf(d, focus);
    // Other controls may share the group; they are taken out so that the arrows step between
    // automatic radio buttons alone.
    std::erase_if(group, [](const Window* c) { return !c->IsAutoRadio(); });
    const std::size_t n = group.size();
    std::size_t i =
        static_cast<std::size_t>(std::find(group.begin(), group.end(), focus) - group.begin());
    // Starts at 1 and stops before n, so the search wraps but does not return to the focused
    // button. With three buttons and the last focused, forward first tries (2 + 1) % 3 = 0. A
    // group of one does nothing.
    for (std::size_t step = 1; step < n; ++step) {
        Window* c = group[forward ? (i + step) % n : (i + n - step) % n];
        if (CanFocus(c)) {
            SetFocusTo(d, c);
            if (c->IsAutoRadio()) {
                // Ticked before BN_CLICKED, as in InputClick, so the handler reads the new choice.
                TickRadio(c);
                Notify(c, BN_CLICKED);
            }
            break;
        }
    }
}

// An empty or read-only edit is left alone and sends no EN_CHANGE.
void PressBackspace(Window* focus) {
    if (focus != nullptr && IsEdit(focus) && !(focus->style & ES_READONLY) &&
        !focus->text.empty()) {
        focus->text.pop_back();
        Draw(focus, Aspect::Text);
        Notify(focus, EN_CHANGE);
    }
}

}  // namespace

// Answers whether the dialog could take the key. Once it can, the answer is true even if the
// focused control ignores the key.
bool InputKey(Window* d, Keystroke key) {
    if (d == nullptr || !d->IsDialog() || d->ended || !d->initDone || !IsEnabledNow(d)) {
        return false;
    }
    // May be null when no control has the focus; the cases below and their helpers test for that.
    Window* focus = d->focus;
    switch (key) {
        case Keystroke::Escape:
            SendCancel(d);
            return true;
        case Keystroke::Enter:
            PressEnter(d, focus);
            return true;
        case Keystroke::Space:
            // Space works on any button type, so it also toggles an automatic check box. In other
            // controls it does nothing here; a typed space comes in through InputCharacter.
            if (focus != nullptr && focus->cls == ControlClass::Button && AcceptsInput(focus)) {
                InputClick(focus);
            }
            return true;
        case Keystroke::Tab:
        case Keystroke::ShiftTab:
            PressTab(d, focus, key == Keystroke::Tab);
            return true;
        case Keystroke::Up:
        case Keystroke::Down:
        case Keystroke::Left:
        case Keystroke::Right:
            // Down and Right both mean forward, Up and Left backward.
            PressArrow(d, focus, key == Keystroke::Down || key == Keystroke::Right);
            return true;
        case Keystroke::Backspace:
            PressBackspace(focus);
            return true;
        case Keystroke::CtrlH:
            if (focus != nullptr && IsMaskedEdit(focus))
                InputToggleReveal(focus);
            return true;
    }
    return true;
}

bool InputSystemCommand(Window* d, UINT id) {
    if (d == nullptr || !d->IsDialog() || d->ended || !d->initDone || !IsEnabledNow(d) ||
        !d->hasSystemMenu) {
        return false;
    }
    // Separators are skipped, so their id cannot be chosen as a command.
    auto it = std::find_if(d->systemMenu.begin(), d->systemMenu.end(),
                           [&](const MenuItem& m) { return !m.separator && m.id == id; });
    // An unknown id and a grayed entry are refused alike, without a message.
    if (it == d->systemMenu.end() || it->grayed)
        return false;
    SendToDialog(d, WM_SYSCOMMAND, id, 0);
    return true;
}

bool InputClose(Window* d) {
    if (d == nullptr || !d->IsDialog() || d->ended || !d->initDone || !IsEnabledNow(d) ||
        !d->hasSystemMenu) {
        return false;
    }
    // Sends the same system command as the Close entry of a system menu, so a dialog handles both
    // in one place.
    SendToDialog(d, WM_SYSCOMMAND, SC_CLOSE, 0);
    return true;
}

bool InputDrop(Window* d, const std::vector<std::string>& paths) {
    if (d == nullptr || !d->IsDialog() || d->ended || !d->initDone || !IsEnabledNow(d) ||
        !(d->exStyle & WS_EX_ACCEPTFILES) || paths.empty()) {
        return false;
    }
    // The new value serves as the HDROP in the message and as the key under which DragQueryFileA
    // finds the paths.
    const std::uintptr_t value = NewHandleValue();
    // Stored before the message is sent, because the handler asks for the paths while it runs.
    TheModel().drops[value] = paths;
    SendToDialog(d, WM_DROPFILES, value, 0);
    // The drop's list lives while the message is handled, whether or not DragFinish came.
    TheModel().drops.erase(value);
    return true;
}

}  // namespace platform::window

namespace platform {

using namespace platform::window;

// Answers 0 for a drop that is unknown or finished and for an index past the end.
UINT DragQueryFileA(HDROP drop, UINT index, char* file, UINT size) {
    UINT answer = 0;
    // Cleared first, so the caller's buffer holds an empty string on the paths that copy nothing.
    if (file != nullptr && size > 0)
        file[0] = '\0';
    // The drops belong to the model and are read on the window thread. The lambda writes to this
    // function's locals, so the call must last until it is done.
    RunOnWindowThread(nullptr, [&] {
        auto it = TheModel().drops.find(FromHandleValue(drop));
        if (it == TheModel().drops.end())
            return;
        const auto& paths = it->second;
        // This index asks for the number of files instead of a name.
        if (index == 0xFFFFFFFFu) {
            answer = static_cast<UINT>(paths.size());
            return;
        }
        if (index >= paths.size())
            return;
        // Without a buffer the length is answered, not counting the terminator: "a.txt" gives 5,
        // and the caller needs room for 6.
        if (file == nullptr) {
            answer = static_cast<UINT>(paths[index].size());
            return;
        }
        answer = static_cast<UINT>(CopyOut(paths[index], file, static_cast<int>(size)));
    });
    return answer;
}

// Erasing a missing key does nothing, so finishing a drop twice, or InputDrop erasing it
// afterwards, has no further effect.
void DragFinish(HDROP drop) {
    RunOnWindowThread(nullptr, [&] { TheModel().drops.erase(FromHandleValue(drop)); });
}

}  // namespace platform
