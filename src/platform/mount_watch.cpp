/*
 * Runs a callback on a thread of its own after each reported change of the mount table. Start
 * opens the table and an eventfd, and Run sleeps in poll on both. The destructor writes to the
 * eventfd to end that sleep, joins the thread and only then closes the descriptors it was using.
 */
#include "platform/mount_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/drive_discovery.h"
#include "platform/test_hooks.h"

namespace platform {

std::unique_ptr<MountWatch> MountWatch::Start(std::function<void()> onChange) {
    const std::optional<test_hooks::MountSources> fake = test_hooks::FakeMounts();
    int table = -1;
    if (fake) {
        table = fake->notifier;
    } else {
        table = ::open(kMountTable, O_RDONLY | O_CLOEXEC);
    }
    if (table < 0)
        return nullptr;
    // A test's notifier belongs to the test and is not closed here.
    const bool ownsTable = !fake;
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        if (ownsTable)
            ::close(table);
        return nullptr;
    }
    std::unique_ptr<MountWatch> watch(new MountWatch(table, ownsTable, wake, std::move(onChange)));
    try {
        watch->thread_ = std::thread([w = watch.get()] { w->Run(); });
    } catch (const std::system_error&) {
        // The destructor of watch closes the descriptors; with no thread to join it skips the
        // wake-up.
        return nullptr;
    }
    return watch;
}

MountWatch::MountWatch(int table, bool ownsTable, int wake, std::function<void()> onChange)
    : table_(table), ownsTable_(ownsTable), wake_(wake), onChange_(std::move(onChange)) {}

MountWatch::~MountWatch() {
    const std::uint64_t one = 1;
    if (thread_.joinable()) {
        while (::write(wake_, &one, sizeof one) < 0 && errno == EINTR) {
        }
        thread_.join();
    }
    ::close(wake_);
    if (ownsTable_)
        ::close(table_);
}

void MountWatch::Run() {
    // The real table is readable at all times; only POLLPRI (with POLLERR) means a change, and
    // the poll that reports it is what marks the change as seen. A test's notifier is an
    // eventfd, readable once per change until it is read.
    const short changeEvent = ownsTable_ ? POLLPRI : POLLIN;
    for (;;) {
        pollfd fds[2] = {{table_, changeEvent, 0}, {wake_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Looked at before the table, so a stop that arrives together with a change ends the
        // thread without another callback.
        if (fds[1].revents != 0 || (fds[0].revents & POLLNVAL) != 0)
            return;
        if ((fds[0].revents & (POLLPRI | POLLERR | POLLIN)) == 0)
            continue;
        if (!ownsTable_) {
            std::uint64_t count = 0;
            // Reading sets the eventfd's count back to zero, so several changes told before this
            // read lead to one call.
            if (::read(table_, &count, sizeof count) < 0 && errno != EAGAIN)
                return;
        }
        onChange_();
    }
}

}  // namespace platform
