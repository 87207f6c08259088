// Focus, tab stops and groups: where the keyboard focus rests in each dialog, and which
// controls form a group for the arrow keys and automatic radio buttons.
#include <algorithm>
#include <vector>

#include "platform/window/dialog_manager_internal.h"

namespace platform::window {
namespace {

void FocusNotify(Window* control, bool gained) {
    if (IsEdit(control))
        Notify(control, gained ? EN_SETFOCUS : EN_KILLFOCUS);
    if (IsCombo(control))
        Notify(control, gained ? CBN_SETFOCUS : CBN_KILLFOCUS);
}

}  // namespace

Window* SetFocusTo(Window* dialog, Window* control) {
    Window* old = dialog->focus;
    if (old == control)
        return old;
    dialog->focus = control;
    Draw(dialog, Aspect::Focus);
    if (old != nullptr)
        FocusNotify(old, false);
    if (control != nullptr)
        FocusNotify(control, true);
    return old;
}

bool CanFocus(const Window* c) {
    return c->TakesFocus() && c->visible && c->enabled;
}

// A group of automatic radio buttons with one of them ticked is a single tab stop, the
// ticked one, whatever the template's tab stops say: so the keyboard reaches every group
// (the arrow keys then choose within it), also one whose buttons have no tab stop. A group
// with none ticked keeps the template's tab stops.
bool IsTabStop(Window* dialog, const Window* c) {
    if (!CanFocus(c))
        return false;
    if (c->IsAutoRadio()) {
        const Window* ticked = nullptr;
        for (const Window* other : GroupOf(dialog, const_cast<Window*>(c))) {
            if (other->IsAutoRadio() && other->check == BST_CHECKED && CanFocus(other)) {
                ticked = other;
                break;
            }
        }
        if (ticked != nullptr)
            return ticked == c;
    }
    return (c->style & WS_TABSTOP) != 0;
}

Window* FirstTabStop(Window* dialog) {
    for (Window* c : dialog->controls) {
        if (IsTabStop(dialog, c))
            return c;
    }
    return nullptr;
}

void KeepFocusOnUsableControl(Window* control) {
    if (control == nullptr || control->kind != WindowKind::Control)
        return;
    Window* dialog = control->dialog;
    if (dialog == nullptr || dialog->focus != control || CanFocus(control))
        return;
    SetFocusTo(dialog, FirstTabStop(dialog));
}

std::size_t IndexOf(const Window* dialog, const Window* control) {
    const auto& list = dialog->controls;
    return static_cast<std::size_t>(std::find(list.begin(), list.end(), control) - list.begin());
}

// The group of a control: from the nearest control at or before it that starts a group to
// the control before the next one that does. The first control always starts one.
std::vector<Window*> GroupOf(Window* dialog, Window* control) {
    const auto& list = dialog->controls;
    std::size_t i = IndexOf(dialog, control);
    if (i >= list.size())
        return {};
    std::size_t first = i;
    while (first > 0 && !(list[first]->style & WS_GROUP)) --first;
    std::size_t end = first + 1;
    while (end < list.size() && !(list[end]->style & WS_GROUP)) ++end;
    return std::vector<Window*>(list.begin() + static_cast<std::ptrdiff_t>(first),
                                list.begin() + static_cast<std::ptrdiff_t>(end));
}

// An automatic radio button ticks itself and unticks the other automatic ones of its group.
void TickRadio(Window* radio) {
    for (Window* other : GroupOf(radio->dialog, radio)) {
        if (other != radio && other->IsAutoRadio())
            SetCheck(other, BST_UNCHECKED);
    }
    SetCheck(radio, BST_CHECKED);
}

}  // namespace platform::window

namespace platform {

using namespace platform::window;
using WindowModel = platform::window::Window;

HWND SetFocus(HWND control) {
    HWND old = nullptr;
    RunOnWindowThread(control, [&] {
        WindowModel* c = FromHandle(control);
        if (c == nullptr || c->kind != WindowKind::Control || !CanFocus(c))
            return;
        WindowModel* before = SetFocusTo(c->dialog, c);
        old = before ? before->handle : nullptr;
    });
    return old;
}

HWND GetFocus() {
    HWND focus = nullptr;
    RunOnWindowThread(nullptr, [&] {
        for (auto it = TheModel().open.rbegin(); it != TheModel().open.rend(); ++it) {
            if (IsEnabledNow(*it)) {
                focus = (*it)->focus ? (*it)->focus->handle : nullptr;
                break;
            }
        }
    });
    return focus;
}

}  // namespace platform
