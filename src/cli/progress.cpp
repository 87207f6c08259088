/*
 * Runs work on a second thread while the calling thread waits and redraws a percent line on
 * stderr. The worker sets done under the mutex and signals; the caller wakes on that signal or
 * every 250 ms to decide whether to draw. percent() runs on the calling thread during the work, so
 * what it reads must bear concurrent access.
 */
#include "cli/progress.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "platform/process.h"
#include "platform/terminal.h"
#include "platform/thread.h"

namespace tandrix::cli {

void RunShowingProgress(const Console& console, const std::string& title,
                        std::function<void()> work, const std::function<int()>& percent) {
    const bool showProgress = !console.quiet && platform::StandardErrorIsTerminal();
    // The work's end, told at once, so that the wait below never outlasts it.
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    platform::Thread thread = platform::Thread::Start([&] {
        work();
        {
            const std::lock_guard<std::mutex> hold(mutex);
            done = true;
        }
        ended.notify_all();
    });
    if (!thread.Started()) {
        work();
        return;
    }
    const std::uint32_t start = platform::GetTickCount();
    bool shown = false;
    constexpr std::uint32_t kProgressDelay = 1000;
    constexpr std::chrono::milliseconds kProgressPeriod{250};
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate also catches an end signalled before this wait began.
    while (!ended.wait_for(lock, kProgressPeriod, [&] { return done; })) {
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 is
        // 512 ms.
        if (!showProgress || platform::GetTickCount() - start < kProgressDelay)
            continue;
        std::fprintf(stderr, "\r%s %3d%%", title.c_str(), percent());
        std::fflush(stderr);
        shown = true;
    }
    lock.unlock();
    thread.Join();
    // Work that ended before a line was drawn leaves no output here.
    if (shown) {
        std::fprintf(stderr, "\r%s 100%%\n", title.c_str());
        std::fflush(stderr);
    }
}

// Capping done keeps the result within 100: 2 of 3 gives 66, 150 of 120 gives 100.
int Percent(std::uint64_t done, std::uint64_t total) {
    return total == 0 ? 0 : static_cast<int>(std::min<std::uint64_t>(done, total) * 100 / total);
}

}  // namespace tandrix::cli
