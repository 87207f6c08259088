/*
 * Starts, hands over and ends threads, turning a failed start into an empty Thread instead of an
 * exception.
 */
#include "platform/thread.h"

#include <system_error>
#include <utility>

namespace platform {

Thread Thread::Start(std::function<void()> work) {
    Thread started;
    try {
        started.thread_ = std::thread(std::move(work));
    } catch (const std::system_error&) {
        return {};
    }
    return started;
}

Thread& Thread::operator=(Thread&& other) noexcept {
    if (this != &other) {
        // The old thread has to end first: assigning over a std::thread that is still joinable
        // calls std::terminate.
        Join();
        thread_ = std::move(other.thread_);
    }
    return *this;
}

void Thread::Join() {
    if (!thread_.joinable())
        return;
    if (IsCurrent())
        thread_.detach();
    else
        thread_.join();
}

void Thread::Detach() {
    if (thread_.joinable())
        thread_.detach();
}

}  // namespace platform
