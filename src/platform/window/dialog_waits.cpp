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

namespace {

// Asks done (on the window thread) each time the open list has changed, until it answers
// true or the time is up. The generation is read before done looks, so a change that comes
// while done runs wakes the wait instead of being missed.
bool WaitForOpenList(const std::function<bool()>& done, int milliseconds) {
    ManagerModel& model = TheModel();
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        unsigned long long generation;
        {
            std::lock_guard lock(model.openMutex);
            generation = model.openGeneration;
        }
        bool finished = false;
        RunOnWindowThread(nullptr, [&] { finished = done(); });
        if (finished)
            return true;
        std::unique_lock lock(model.openMutex);
        if (!model.openChanged.wait_until(lock, deadline,
                                          [&] { return model.openGeneration != generation; })) {
            return false;
        }
    }
}

}  // namespace

HWND WaitForDialogWhere(const std::function<bool(Window*)>& match, int milliseconds) {
    ManagerModel& model = TheModel();
    HWND found = nullptr;
    WaitForOpenList(
        [&] {
            for (auto it = model.open.rbegin(); it != model.open.rend(); ++it) {
                if ((*it)->initDone && !(*it)->ended && match(*it)) {
                    found = (*it)->handle;
                    return true;
                }
            }
            return false;
        },
        milliseconds);
    return found;
}

bool WaitForDialogClosed(HWND dialog, int milliseconds) {
    return WaitForOpenList([&] { return FromHandle(dialog) == nullptr; }, milliseconds);
}

}  // namespace platform::window
