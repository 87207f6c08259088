// Threads that wait for a dialog to open or to close: each change of the open list counts
// one generation, and a waiter looks again whenever the generation moves on.
#include <chrono>
#include <functional>
#include <mutex>

#include "platform/window/dialog_manager_internal.h"

namespace platform::window {

void OpenListChanged() {
    ManagerModel& model = TheModel();
    std::lock_guard lock(model.openMutex);
    ++model.openGeneration;
    model.openChanged.notify_all();
}

HWND WaitForDialogWhere(const std::function<bool(Window*)>& match, int milliseconds) {
    ManagerModel& model = TheModel();
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        unsigned long long generation;
        {
            std::lock_guard lock(model.openMutex);
            generation = model.openGeneration;
        }
        HWND found = nullptr;
        RunOnWindowThread(nullptr, [&] {
            for (auto it = model.open.rbegin(); it != model.open.rend(); ++it) {
                if ((*it)->initDone && !(*it)->ended && match(*it)) {
                    found = (*it)->handle;
                    break;
                }
            }
        });
        if (found != nullptr)
            return found;
        std::unique_lock lock(model.openMutex);
        if (!model.openChanged.wait_until(lock, deadline,
                                          [&] { return model.openGeneration != generation; })) {
            return nullptr;
        }
    }
}

bool WaitForDialogClosed(HWND dialog, int milliseconds) {
    ManagerModel& model = TheModel();
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        unsigned long long generation;
        {
            std::lock_guard lock(model.openMutex);
            generation = model.openGeneration;
        }
        bool open = false;
        RunOnWindowThread(nullptr, [&] { open = FromHandle(dialog) != nullptr; });
        if (!open)
            return true;
        std::unique_lock lock(model.openMutex);
        if (!model.openChanged.wait_until(lock, deadline,
                                          [&] { return model.openGeneration != generation; })) {
            return false;
        }
    }
}

}  // namespace platform::window
