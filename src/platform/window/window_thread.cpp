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

#include "platform/window/window_model.h"

namespace platform::window {
namespace {

struct Task {
    HWND target = nullptr;
    std::function<void()> work;
    bool started = false;
    bool done = false;
    unsigned long long idleAtStart = 0;
};

struct Role {
    std::mutex mutex;
    std::condition_variable changed;
    std::thread::id owner;
    int depth = 0;
    std::deque<std::shared_ptr<Task>> queue;
    bool pendingWake = false;
    unsigned long long idle = 0;
};

Role& TheRole() {
    static Role role;
    return role;
}

bool Ready(const Task& task) {
    Window* dialog = DialogOf(task.target);
    return dialog == nullptr || dialog->initDone;
}

void RunTask(Role& role, std::unique_lock<std::mutex>& lock, const std::shared_ptr<Task>& task) {
    task->started = true;
    task->idleAtStart = role.idle;
    lock.unlock();
    task->work();
    lock.lock();
    task->done = true;
    role.changed.notify_all();
}

// Gives the role back; whatever was posted meanwhile runs first, so no caller is left
// waiting on a thread that no longer looks at the queue.
void Release(Role& role) {
    std::unique_lock lock(role.mutex);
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

}  // namespace

void RunOnWindowThread(HWND target, const std::function<void()>& f, bool returnWhenIdle) {
    Role& role = TheRole();
    std::unique_lock lock(role.mutex);
    const auto me = std::this_thread::get_id();
    if (role.depth == 0 || role.owner == me) {
        role.owner = me;
        ++role.depth;
        lock.unlock();
        f();
        Release(role);
        return;
    }
    auto task = std::make_shared<Task>();
    task->target = target;
    task->work = f;
    role.queue.push_back(task);
    role.pendingWake = true;
    role.changed.notify_all();
    lock.unlock();
    if (Backend* backend = CurrentBackend())
        backend->Wake();
    lock.lock();
    role.changed.wait(lock, [&] {
        return task->done || (returnWhenIdle && task->started && role.idle > task->idleAtStart);
    });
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
