#include "cli/progress.h"

#include <algorithm>
#include <cstdio>

#include "platform/process.h"
#include "platform/terminal.h"

namespace tandrix::cli {

namespace {

platform::DWORD RunWork(void* work) {
    (*static_cast<std::function<void()>*>(work))();
    return 0;
}

}  // namespace

void RunShowingProgress(const Console& console, const std::string& title,
                        std::function<void()> work, const std::function<int()>& percent) {
    const bool showProgress = !console.quiet && platform::StandardErrorIsTerminal();
    const platform::HANDLE thread = platform::CreateThread(RunWork, &work, nullptr);
    if (thread == nullptr) {
        work();
        return;
    }
    const platform::DWORD start = platform::GetTickCount();
    bool shown = false;
    constexpr platform::DWORD kProgressDelay = 1000;
    constexpr platform::DWORD kProgressPeriod = 250;
    while (platform::WaitForSingleObject(thread, kProgressPeriod) == platform::WAIT_TIMEOUT) {
        if (!showProgress || platform::GetTickCount() - start < kProgressDelay)
            continue;
        std::fprintf(stderr, "\r%s %3d%%", title.c_str(), percent());
        std::fflush(stderr);
        shown = true;
    }
    platform::CloseHandle(thread);
    if (shown) {
        std::fprintf(stderr, "\r%s 100%%\n", title.c_str());
        std::fflush(stderr);
    }
}

int Percent(std::uint64_t done, std::uint64_t total) {
    return total == 0 ? 0 : static_cast<int>(std::min<std::uint64_t>(done, total) * 100 / total);
}

}  // namespace tandrix::cli
