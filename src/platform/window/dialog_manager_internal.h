// The dialog manager's own state and the helpers its files share. Only the dialog manager's
// files include this; backends use window_model.h and code above the platform uses dialog.h.
// docs/window_system.md lists the dialog manager's files and the seam each one holds.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/window/window_model.h"

namespace platform::window {

// Everything the dialog manager keeps between calls.
struct ManagerModel {
    // The window role's part: handles and what they name.
    // Handles are numbers, never addresses, so that a stale handle is recognised, not followed.
    std::uintptr_t nextHandle = 0x10000;
    std::unordered_map<std::uintptr_t, std::unique_ptr<Window>> windows;
    std::unordered_map<std::uintptr_t, std::shared_ptr<FontSpec>> fonts;
    std::unordered_map<std::uintptr_t, Window*> menus;
    std::unordered_map<std::uintptr_t, std::vector<std::string>> drops;
    std::vector<Window*> open;  // dialogs open now, oldest first
    int loopDepth = 0;
    bool quit = false;

    // The backend, under backendMutex.
    std::mutex backendMutex;
    Backend* backend = nullptr;
    bool noDisplay = false;

    // The registered templates, under templateMutex.
    std::mutex templateMutex;
    std::unordered_map<int, const DialogTemplate*> templates;

    // Dialog openings and closings, for threads that wait for a dialog; under openMutex.
    std::mutex openMutex;
    std::condition_variable openChanged;
    unsigned long long openGeneration = 0;
};

// The one model, and its thread rule:
// - The window role's part (the handle counter, windows and their controls, fonts, menus,
//   drops, the open list, the loop depth and the quit flag) belongs to the thread that holds
//   the window role: the window thread while a dialog is open, else the one caller passing
//   through (see RunOnWindowThread in window_model.h). The window thread owns the control
//   state. The calls of dialog.h touch this part only inside RunOnWindowThread, so a call
//   from any other thread is carried to the window thread, runs there in the order posted,
//   and its caller waits for the result. The calls of window_model.h that backends and the
//   headless driver make (input, FromHandle, OpenDialogList, ...) come with the role held.
// - The backend (backendMutex), the templates (templateMutex) and the open-list generation
//   (openMutex) may be touched by any thread, each only under its own mutex. Nobody waits for
//   the window role while holding one of these mutexes.
// The model is never destroyed: detached threads may still call in while the program exits.
ManagerModel& TheModel();

// Handles (window_model.cpp).
std::uintptr_t NewHandleValue();
template <class H>
H ToHandle(std::uintptr_t value) {
    return reinterpret_cast<H>(value);
}
template <class H>
std::uintptr_t FromHandleValue(H handle) {
    return reinterpret_cast<std::uintptr_t>(handle);
}
Window* NewWindow(WindowKind kind);
void Forget(Window* window);
// A dialog's control by identifier, or null.
Window* Control(HWND dialog, int id);
bool IsEdit(const Window* w);
bool IsCombo(const Window* w);
// Tells the backend what changed.
void Draw(Window* window, Aspect aspect);

// Templates (dialog_templates.cpp): a dialog and its controls as its template gives them.
Window* NewDialogFromTemplate(const DialogTemplate* t, DLGPROC procedure);

// The modal loop (modal_loop.cpp): IDCANCEL to the dialog, unless its control 2 exists and
// is disabled.
void SendCancel(Window* dialog);

// The system menu and minimising (system_menu.cpp).
void StandardSystemMenu(Window* dialog);
void SetMinimised(Window* dialog, bool minimised);

// Control state (control_messages.cpp).
void SetText(Window* window, const std::string& text, bool notify);
std::string TextOfWindow(const Window* w);
// Copies text into a caller's buffer of maxCount bytes, cut to fit; answers the bytes copied.
int CopyOut(const std::string& text, char* out, int maxCount);
void SetCheck(Window* control, UINT check);

// Focus and groups (focus.cpp).
Window* SetFocusTo(Window* dialog, Window* control);
bool CanFocus(const Window* c);
// Whether Tab and Shift+Tab stop on the control now.
bool IsTabStop(Window* dialog, const Window* c);
Window* FirstTabStop(Window* dialog);
// The focus never rests on a hidden or disabled control: when the control that has it can
// no longer take it, the focus moves to the dialog's first tab stop (or to none).
void KeepFocusOnUsableControl(Window* control);
std::size_t IndexOf(const Window* dialog, const Window* control);
std::vector<Window*> GroupOf(Window* dialog, Window* control);
void TickRadio(Window* radio);

// Waits (dialog_waits.cpp): wakes the threads that wait for a dialog to open or close.
void OpenListChanged();

}  // namespace platform::window
