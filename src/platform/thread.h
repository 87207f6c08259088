// A thread of this layer: joined when it goes, so that nothing it uses can end before it.
#pragma once

#include <functional>
#include <thread>

namespace platform {

class Thread {
  public:
    Thread() = default;
    // Runs work on a new thread; a thread that did not start (the system has none to give)
    // when Started() is false.
    static Thread Start(std::function<void()> work);

    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    Thread(Thread&&) noexcept = default;
    Thread& operator=(Thread&& other) noexcept;
    ~Thread() { Join(); }

    bool Started() const { return thread_.joinable(); }
    // Waits for the work to end; nothing for a thread not started. On the thread itself it
    // lets the thread go instead, as no thread can wait for its own end.
    void Join();
    // Lets the thread run on without an owner, for a thread that ends the process or outlives
    // its handle.
    void Detach();
    bool IsCurrent() const { return thread_.get_id() == std::this_thread::get_id(); }

  private:
    std::thread thread_;
};

}  // namespace platform
