// The window role: which thread may touch the model, and the queue that carries calls from
// every other thread to it.
//
// Windows ties a window to the thread that made it and turns a call from another thread into
// a message that the window's thread handles; the caller waits. We keep that shape: the
// thread that runs a modal loop holds the role for as long as the loop runs, and any other
// thread's call becomes a task in one queue, run in the order posted. A task aimed at a
// dialog whose WM_INITDIALOG has not returned stays queued until it has, so that nothing a
// dialog's helper threads do can overtake its opening. Each poster waits for its own task, so
// each thread has at most one task queued and skipping a deferred one never reorders a
// thread's calls.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/test_hooks.h"
#include "platform/window/window_model.h"

namespace platform::window {
namespace {

struct Task {
    HWND target = nullptr;
    std::function<void()> work;
    bool opensDialog = false;
    bool started = false;
    bool done = false;
    unsigned long long idleAtStart = 0;
};

struct Role {
    std::mutex mutex;
    std::condition_variable changed;
    std::thread::id owner;
    int depth = 0;
    // Dialogs the owner runs now. Only such an owner serves the queue; one without is only
    // passing through, and is waited out rather than handed other threads' work.
    int dialogs = 0;
    // Threads waiting to open a dialog; they take a free role before plain calls do.
    int dialogsWaiting = 0;
    std::deque<std::shared_ptr<Task>> queue;
    bool pendingWake = false;
    unsigned long long idle = 0;
};

Role& TheRole() {
    // Never destroyed: detached threads may still call in while the program exits.
    static Role* const role = new Role;
    return *role;
}

bool Ready(const Task& task) {
    Window* dialog = DialogOf(task.target);
    return dialog == nullptr || dialog->initDone;
}

void RunTask(Role& role, std::unique_lock<std::mutex>& lock, const std::shared_ptr<Task>& task) {
    task->started = true;
    task->idleAtStart = role.idle;
    if (task->opensDialog)
        ++role.dialogs;
    lock.unlock();
    task->work();
    lock.lock();
    if (task->opensDialog)
        --role.dialogs;
    task->done = true;
    role.changed.notify_all();
}

// Gives the role back; whatever was posted meanwhile runs first, so no caller is left
// waiting on a thread that no longer looks at the queue.
void Release(Role& role, bool openedDialog) {
    std::unique_lock lock(role.mutex);
    if (openedDialog)
        --role.dialogs;
    if (role.depth == 1) {
        while (!role.queue.empty()) {
            auto task = role.queue.front();
            role.queue.pop_front();
            RunTask(role, lock, task);
        }
        role.owner = std::thread::id();
    }
    --role.depth;
    role.changed.notify_all();
}

// Runs the test hook, once per call, without the lock; true when it ran (and so the state
// may have changed).
bool AboutToWait(std::unique_lock<std::mutex>& lock, bool* hooked) {
    if (*hooked)
        return false;
    const std::function<void()> hook = test_hooks::RoleWaitHook();
    if (!hook)
        return false;
    *hooked = true;
    lock.unlock();
    hook();
    lock.lock();
    return true;
}

void Run(HWND target, const std::function<void()>& f, bool returnWhenIdle, bool opensDialog) {
    Role& role = TheRole();
    std::unique_lock lock(role.mutex);
    const auto me = std::this_thread::get_id();
    bool counted = false;  // in dialogsWaiting
    bool hooked = false;
    for (;;) {
        const bool mine = role.depth > 0 && role.owner == me;
        const bool free = role.depth == 0 && (opensDialog || role.dialogsWaiting == 0);
        if (mine || free) {
            if (counted)
                --role.dialogsWaiting;
            role.owner = me;
            ++role.depth;
            if (opensDialog) {
                ++role.dialogs;
                role.changed.notify_all();
            }
            lock.unlock();
            f();
            Release(role, opensDialog);
            return;
        }
        if (role.depth > 0 && role.dialogs > 0)
            break;
        if (opensDialog && !counted) {
            ++role.dialogsWaiting;
            counted = true;
        }
        if (!AboutToWait(lock, &hooked))
            role.changed.wait(lock);
    }
    if (counted)
        --role.dialogsWaiting;
    auto task = std::make_shared<Task>();
    task->target = target;
    task->work = f;
    task->opensDialog = opensDialog;
    role.queue.push_back(task);
    role.pendingWake = true;
    role.changed.notify_all();
    lock.unlock();
    if (Backend* backend = CurrentBackend())
        backend->Wake();
    lock.lock();
    AboutToWait(lock, &hooked);
    role.changed.wait(lock, [&] {
        return task->done || (returnWhenIdle && task->started && role.idle > task->idleAtStart);
    });
}

}  // namespace

void RunOnWindowThread(HWND target, const std::function<void()>& f, bool returnWhenIdle) {
    Run(target, f, returnWhenIdle, false);
}

void RunDialogOnWindowThread(HWND owner, const std::function<void()>& f) {
    Run(owner, f, false, true);
}

void RunReadyTasks() {
    Role& role = TheRole();
    std::unique_lock lock(role.mutex);
    for (;;) {
        auto it = role.queue.begin();
        while (it != role.queue.end() && !Ready(**it)) ++it;
        if (it == role.queue.end())
            return;
        auto task = *it;
        role.queue.erase(it);
        RunTask(role, lock, task);
    }
}

void WaitForTasks() {
    Role& role = TheRole();
    std::unique_lock lock(role.mutex);
    ++role.idle;
    role.changed.notify_all();
    role.changed.wait(lock, [&] { return role.pendingWake; });
    role.pendingWake = false;
}

void WakeWaiters() {
    Role& role = TheRole();
    std::lock_guard lock(role.mutex);
    role.pendingWake = true;
    role.changed.notify_all();
}

}  // namespace platform::window
