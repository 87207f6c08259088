// The model and its handles: the one model object, and the windows, controls, tooltips and
// fonts it holds as numbers in its tables, so that a stale or foreign handle finds nothing.
#include <strings.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/window/dialog_manager_internal.h"

namespace platform::window {

// Owns the model object and the tables that turn handles into windows and fonts. Creating
// something takes a fresh number, stores the object under it and returns the number as a handle;
// erasing the entry is what makes the handle stale. Lookups search the table and never dereference
// the handle. The Win32-style calls further down do their table work through RunOnWindowThread and
// hand the result back in a local variable, which works because the caller waits.
ManagerModel& TheModel() {
    // Held by pointer, so program exit does not destroy the model and code run by late static
    // destructors can still reach it.
    static ManagerModel* const model = new ManagerModel;
    return *model;
}

std::uintptr_t NewHandleValue() {
    // Windows, fonts and menus share this counter, so a handle of one kind finds nothing in
    // another kind's table.
    TheModel().nextHandle += 4;
    return TheModel().nextHandle;
}

Window* NewWindow(WindowKind kind) {
    auto window = std::make_unique<Window>();
    const std::uintptr_t value = NewHandleValue();
    window->handle = ToHandle<HWND>(value);
    window->kind = kind;
    // Taken before the move, which leaves the local pointer empty.
    Window* raw = window.get();
    TheModel().windows[value] = std::move(window);
    return raw;
}

// The table owns the window, so the pointer passed in, and any copy of it, dangles after this
// call.
void Forget(Window* window) {
    TheModel().windows.erase(FromHandleValue(window->handle));
}

Window* FromHandle(HWND handle) {
    auto it = TheModel().windows.find(FromHandleValue(handle));
    return it == TheModel().windows.end() ? nullptr : it->second.get();
}

Window* DialogOf(HWND handle) {
    Window* w = FromHandle(handle);
    return w == nullptr ? nullptr : w->dialog;
}

Window* Control(HWND dialog, int id) {
    Window* d = FromHandle(dialog);
    if (d == nullptr || !d->IsDialog())
        return nullptr;
    // The first match in template order wins. If several controls carry id -1, only the first of
    // them can be reached this way.
    for (Window* c : d->controls) {
        if (c->id == id)
            return c;
    }
    return nullptr;
}

bool IsEdit(const Window* w) {
    return w->kind == WindowKind::Control && w->cls == ControlClass::Edit;
}

bool IsCombo(const Window* w) {
    return w->kind == WindowKind::Control && w->cls == ControlClass::ComboBox;
}

const FontSpec* FontFromHandle(HFONT font) {
    auto it = TheModel().fonts.find(FromHandleValue(font));
    return it == TheModel().fonts.end() ? nullptr : it->second.get();
}

// Counts table entries, so a deleted font that a control still holds is not included.
int LiveFontCount() {
    return static_cast<int>(TheModel().fonts.size());
}

const std::vector<Window*>& OpenDialogList() {
    return TheModel().open;
}

void Draw(Window* window, Aspect aspect) {
    // Without a backend the model has still changed; only the drawing is skipped.
    if (Backend* backend = CurrentBackend())
        backend->Changed(window, aspect);
}

}  // namespace platform::window

namespace platform {

using namespace platform::window;
using WindowModel = platform::window::Window;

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

// A control's parent is its dialog and a dialog's parent is its owner. A tooltip, an unowned
// dialog or an unknown handle gives null.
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

BOOL DeleteObject(HGDIOBJ object) {
    BOOL ok = FALSE;
    // Only the table's share is dropped here. A window whose font member points to the same spec
    // keeps it alive and can go on drawing with it.
    RunOnWindowThread(nullptr,
                      [&] { ok = TheModel().fonts.erase(FromHandleValue(object)) ? TRUE : FALSE; });
    return ok;
}

HWND CreateWindowExA(DWORD, const char* className, const char*, DWORD, int, int, int, int, HWND,
                     HMENU, HINSTANCE, void*) {
    // In Win32 a class name of 0xFFFF or below is an atom and not a pointer, so it must be turned
    // away before strcasecmp reads it.
    if (className == nullptr || reinterpret_cast<std::uintptr_t>(className) <= 0xFFFF) {
        return nullptr;
    }
    if (strcasecmp(className, TOOLTIPS_CLASSA) != 0)
        return nullptr;
    HWND window = nullptr;
    RunOnWindowThread(nullptr, [&] { window = NewWindow(WindowKind::Tooltip)->handle; });
    return window;
}

BOOL DestroyWindow(HWND window) {
    BOOL ok = FALSE;
    RunOnWindowThread(window, [&] {
        WindowModel* w = FromHandle(window);
        // Dialogs and controls are refused with FALSE, since other windows hold raw pointers to
        // them that erasing would leave dangling.
        if (w == nullptr || w->kind != WindowKind::Tooltip)
            return;
        Forget(w);
        ok = TRUE;
    });
    return ok;
}

}  // namespace platform
