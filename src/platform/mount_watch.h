// Tells of file systems mounted and unmounted while the program runs, so that the drive
// table's users can look again (drives.h builds the table afresh for every call).
#pragma once

#include <functional>
#include <memory>
#include <thread>

namespace platform {

// A thread of its own waits on the kernel's mount table (/proc/self/mountinfo, which poll
// reports with POLLPRI and POLLERR after every change) and calls onChange on that thread
// after each change, until the watch is stopped. Changes that come while onChange runs are
// told once more afterwards, never lost. In a test build that set a made-up machine
// (test_hooks.h) the watch waits on that machine's notifier instead.
class MountWatch {
  public:
    // Null when the table cannot be opened or no thread can be started.
    static std::unique_ptr<MountWatch> Start(std::function<void()> onChange);
    // Stops the thread and waits for it. Call it where onChange cannot be waiting for the
    // caller: onChange may block until the caller's thread serves it.
    ~MountWatch();
    MountWatch(const MountWatch&) = delete;
    MountWatch& operator=(const MountWatch&) = delete;

  private:
    MountWatch(int table, bool ownsTable, int wake, std::function<void()> onChange);
    void Run();

    const int table_;
    const bool ownsTable_;
    const int wake_;
    const std::function<void()> onChange_;
    std::thread thread_;
};

}  // namespace platform
