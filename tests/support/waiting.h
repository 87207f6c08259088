// Waiting for a state that another thread or process brings about.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace tandrix::test {

// Calls condition until it answers true, looking again every poll; false when limit passes
// first (a bound, so a failing test ends instead of hanging, not a measurement).
inline bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit,
                    std::chrono::milliseconds poll = std::chrono::milliseconds(2)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(poll);
    }
    return true;
}

}  // namespace tandrix::test
