// The modal loop: a dialog from its opening (WM_INITDIALOG) through its loop to its end
// (WM_DESTROY), messages to its procedure with the default handling after a FALSE, the end
// and quit requests that stop a loop, and the timers a loop delivers.
#include <algorithm>
#include <chrono>

#include "platform/window/dialog_manager_internal.h"

namespace platform::window {

// Runs modal dialogs on one shared manager model, which holds the open dialogs, the loop depth and
// the quit flag. RunDialog takes a dialog through creation, WM_INITDIALOG, the backend's loop and
// teardown; messages reach its procedure through SendToDialog. EndDialog and PostQuitMessage only
// set flags and wake the backend, whose loop then exits and lets RunDialog finish.
void SendCancel(Window* dialog) {
    Window* cancel = Control(dialog->handle, IDCANCEL);
    // A disabled Cancel button blocks closing, but a dialog without one still gets the command,
    // with a null control handle.
    if (cancel != nullptr && !IsEnabledNow(cancel))
        return;
    SendToDialog(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                 static_cast<LPARAM>(FromHandleValue(cancel ? cancel->handle : nullptr)));
}

namespace {

INT_PTR RunDialog(const DialogTemplate* t, HWND ownerHandle, DLGPROC procedure, LPARAM param) {
    ManagerModel& model = TheModel();
    Backend* backend = CurrentBackend();
    Window* d = NewDialogFromTemplate(t, procedure);
    // Only the top-level window of the owner is disabled, as the original does.
    d->owner = DialogOf(ownerHandle);
    if (d->owner != nullptr) {
        // A count, not a flag: with two modal dialogs over one owner it goes 2, 1, 0, and
        // IsEnabledNow reports the owner enabled only at 0.
        ++d->owner->modalChildren;
        Draw(d->owner, Aspect::Enabled);
    }
    model.open.push_back(d);
    // Raised before WM_INITDIALOG, because PostQuitMessage ignores a quit while the depth is 0.
    ++model.loopDepth;
    backend->CreateView(d);
    OpenListChanged();

    Window* first = FirstTabStop(d);
    const INT_PTR focusDefault =
        SendToDialog(d, WM_INITDIALOG, FromHandleValue(first ? first->handle : nullptr), param);
    // FALSE means the procedure has placed the focus itself. Otherwise the first tab stop is
    // looked up again, as the handler may have changed the controls.
    if (focusDefault != FALSE && !d->ended) {
        if (Window* tabStop = FirstTabStop(d))
            SetFocusTo(d, tabStop);
    }
    d->initDone = true;
    OpenListChanged();
    // A dialog ended during WM_INITDIALOG is never shown, yet goes through the whole teardown
    // below.
    if (!d->ended) {
        backend->ShowView(d);
        backend->RunModalLoop(d);
    }

    if (d->owner != nullptr) {
        --d->owner->modalChildren;
        Draw(d->owner, Aspect::Enabled);
    }
    d->timers.clear();
    d->timerCallbacks.clear();
    backend->DestroyView(d);
    // Sent while the dialog and its controls are still in the model, so the procedure can still
    // use their handles; the result is read afterwards, before Forget.
    SendToDialog(d, WM_DESTROY, 0, 0);
    const INT_PTR result = d->result;
    model.open.erase(std::find(model.open.begin(), model.open.end(), d));
    if (d->menuHandle != nullptr)
        model.menus.erase(FromHandleValue(d->menuHandle));
    for (Window* c : d->controls) Forget(c);
    Forget(d);
    // The quit flag survives until the outermost dialog leaves, so one quit stops every nested
    // loop.
    if (--model.loopDepth == 0)
        model.quit = false;
    OpenListChanged();
    return result;
}

}  // namespace

bool QuitPending() {
    return TheModel().quit;
}

// A missing procedure counts as FALSE. An unhandled WM_CLOSE re-enters here as WM_COMMAND with
// IDCANCEL, while the caller still gets the FALSE of the first message.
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

void Notify(Window* control, WORD code) {
    if (control->dialog == nullptr || control->dialog->ended)
        return;
    // The id fills the low word and the code the high one: id 5 with code 1 gives 0x00010005.
    SendToDialog(control->dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(control->id), code),
                 static_cast<LPARAM>(FromHandleValue(control->handle)));
}

bool IsEnabledNow(const Window* window) {
    if (window->IsDialog())
        return window->enabled && window->modalChildren == 0;
    return window->enabled;
}

void DeliverTimer(Window* w, UINT_PTR id) {
    // A tick can arrive after KillTimer or EndDialog; it is dropped here.
    if (w == nullptr || w->ended || w->timers.count(id) == 0)
        return;
    auto cb = w->timerCallbacks.find(id);
    if (cb != w->timerCallbacks.end() && cb->second != nullptr) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
        // The millisecond count is cut to 32 bits and wraps after about 49.7 days, so only
        // differences between ticks are meaningful.
        cb->second(w->handle, WM_TIMER, id, static_cast<DWORD>(ms.count()));
        return;
    }
    SendToDialog(w, WM_TIMER, id, 0);
}

}  // namespace platform::window

namespace platform {

using namespace platform::window;
using WindowModel = platform::window::Window;

INT_PTR DialogBoxParamA(HINSTANCE, const char* templateName, HWND owner, DLGPROC procedure,
                        LPARAM initParam) {
    if (!WindowSystemAvailable())
        return -1;
    // The template number is the pointer's own value; the pointer is never dereferenced.
    const auto name = reinterpret_cast<std::uintptr_t>(templateName);
    if (name > 0xFFFF)
        return -1;  // templates are known by number only
    const DialogTemplate* t = FindDialogTemplate(static_cast<int>(name));
    if (t == nullptr)
        return -1;
    INT_PTR answer = -1;
    RunDialogOnWindowThread(owner, [&] { answer = RunDialog(t, owner, procedure, initParam); });
    return answer;
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
    BOOL ok = FALSE;
    RunOnWindowThread(dialog, [&] {
        WindowModel* d = FromHandle(dialog);
        if (d == nullptr || !d->IsDialog() || d->ended)
            return;
        // The first call wins: after results 1 and then 2, the dialog returns 1 and the second
        // call answers FALSE.
        d->ended = true;
        d->result = result;
        ok = TRUE;
    });
    if (ok) {
        if (Backend* backend = CurrentBackend())
            backend->Wake();
    }
    return ok;
}

void PostQuitMessage(int) {
    RunOnWindowThread(nullptr, [] {
        if (TheModel().loopDepth > 0)
            TheModel().quit = true;
    });
    if (Backend* backend = CurrentBackend())
        backend->Wake();
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT milliseconds, TIMERPROC callback) {
    UINT_PTR answer = 0;
    RunOnWindowThread(window, [&] {
        WindowModel* w = FromHandle(window);
        if (w == nullptr || !w->IsDialog() || w->ended)
            return;
        // Setting an id again replaces its period and callback instead of adding a second timer.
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
        w->timerCallbacks.erase(id);
        Draw(w, Aspect::Timers);
        ok = TRUE;
    });
    return ok;
}

}  // namespace platform
