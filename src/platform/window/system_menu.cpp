// The system menu and what its commands do by default: close, minimise, restore.
#include <cstdint>

#include "platform/window/dialog_manager_internal.h"

namespace platform::window {

// Keeps each dialog's system menu as a list of items in the model and carries out its close,
// minimise and restore commands. The list is rebuilt from the dialog's flags, and a change of the
// minimised state flips the greying of Restore and Minimize before the backend is told.
// GetSystemMenu registers a handle for the dialog, and AppendMenuA finds the dialog again through
// it, so a program has to call GetSystemMenu before it can append.
void StandardSystemMenu(Window* dialog) {
    dialog->systemMenu.clear();
    if (!dialog->hasSystemMenu)
        return;
    dialog->systemMenu.push_back({SC_RESTORE, "Restore", false, !dialog->minimised});
    dialog->systemMenu.push_back({SC_MOVE, "Move", false, false});
    if (dialog->style & WS_MINIMIZEBOX) {
        dialog->systemMenu.push_back({SC_MINIMIZE, "Minimize", false, dialog->minimised});
    }
    dialog->systemMenu.push_back({0, "", true, false});
    dialog->systemMenu.push_back({SC_CLOSE, "Close", false, false});
}

void SetMinimised(Window* dialog, bool minimised) {
    if (dialog->minimised == minimised)
        return;
    dialog->minimised = minimised;
    // Entries are found by id, not by position, because Minimize is missing without WS_MINIMIZEBOX
    // and a program may have appended items.
    for (MenuItem& item : dialog->systemMenu) {
        if (item.id == SC_RESTORE)
            item.grayed = !minimised;
        if (item.id == SC_MINIMIZE)
            item.grayed = minimised;
    }
    Draw(dialog, Aspect::Minimised);
}

}  // namespace platform::window

namespace platform {

using namespace platform::window;
using WindowModel = platform::window::Window;

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM) {
    RunOnWindowThread(window, [&] {
        WindowModel* d = FromHandle(window);
        if (d == nullptr || !d->IsDialog() || message != WM_SYSCOMMAND)
            return;
        // The low four bits are masked off before the comparison, so 0xF063 is handled as 0xF060,
        // SC_CLOSE.
        switch (wParam & 0xFFF0) {
            case SC_CLOSE:
                SendToDialog(d, WM_CLOSE, 0, 0);
                break;
            case SC_MINIMIZE:
                if (d->style & WS_MINIMIZEBOX)
                    SetMinimised(d, true);
                break;
            case SC_RESTORE:
                SetMinimised(d, false);
                break;
            default:
                break;
        }
    });
    return 0;
}

HMENU GetSystemMenu(HWND window, BOOL revert) {
    HMENU menu = nullptr;
    RunOnWindowThread(window, [&] {
        WindowModel* d = FromHandle(window);
        if (d == nullptr || !d->IsDialog() || !d->hasSystemMenu)
            return;
        // Reverting drops appended items and returns null. A handle given out earlier stays
        // registered and now reaches the rebuilt list.
        if (revert) {
            StandardSystemMenu(d);
            return;
        }
        // The handle is made on first request and then kept, so repeated calls return the same
        // one.
        if (d->menuHandle == nullptr) {
            const std::uintptr_t value = NewHandleValue();
            d->menuHandle = ToHandle<HMENU>(value);
            TheModel().menus[value] = d;
        }
        menu = d->menuHandle;
    });
    return menu;
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, const char* text) {
    BOOL ok = FALSE;
    RunOnWindowThread(nullptr, [&] {
        auto it = TheModel().menus.find(FromHandleValue(menu));
        if (it == TheModel().menus.end())
            return;
        MenuItem item;
        item.separator = (flags & MF_SEPARATOR) != 0;
        // A separator keeps neither id nor text, whatever the caller passed.
        item.id = item.separator ? 0 : static_cast<UINT>(id);
        item.text = (!item.separator && text != nullptr) ? text : "";
        item.grayed = (flags & MF_GRAYED) != 0;
        it->second->systemMenu.push_back(item);
        ok = TRUE;
    });
    return ok;
}

}  // namespace platform
