// The test builds' side of the test hooks: each hook answers what the test last set.
#include "platform/testing/hooks.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>

#include "platform/fault_injection.h"
#include "platform/file_log.h"
#include "platform/test_hooks.h"

namespace platform {
namespace {

// Guards moduleFile, roleWaitHook and fakeMounts; the atomics stand alone, and holdMutex guards
// holdGeneration.
std::mutex hooksMutex;
std::optional<std::string> moduleFile;
std::function<void()> roleWaitHook;
std::atomic<void (*)()> startupHold{nullptr};
std::atomic<bool> failAcquire{false};
std::atomic<bool> failGenRandom{false};
std::atomic<bool> holeCheckOff{false};
std::mutex holdMutex;
std::condition_variable holdReleased;
// Counts the releases. A hold waits for this to differ from the value it saw, so a release frees
// the jobs held at that moment and not those held later.
std::uint64_t holdGeneration = 0;
std::optional<test_hooks::MountSources> fakeMounts;

// One notifier for the whole process, never closed, so that a watch can never wait on a
// descriptor that has gone. Read by the watch that is told; emptied at every reset.
int MountNotifier() {
    static const int notifier = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return notifier;
}

void DrainMountNotifier() {
    std::uint64_t count = 0;
    // One read takes the whole count and sets it to 0; the next fails at once because the
    // descriptor is non-blocking, which ends the loop.
    while (::read(MountNotifier(), &count, sizeof count) > 0) {
    }
}

}  // namespace

void SetModuleFileNameForTesting(const char* path) {
    std::lock_guard lock(hooksMutex);
    if (path == nullptr) {
        moduleFile.reset();
    } else {
        moduleFile = path;
    }
}

namespace window {
void SetRoleWaitHookForTesting(std::function<void()> hook) {
    std::lock_guard lock(hooksMutex);
    roleWaitHook = std::move(hook);
}
}  // namespace window

namespace crypto_faults {
void FailAcquire(bool fail) {
    failAcquire.store(fail);
}
void FailGenRandom(bool fail) {
    failGenRandom.store(fail);
}
}  // namespace crypto_faults

void ReleaseJobHoldsForTest() {
    std::lock_guard lock(holdMutex);
    ++holdGeneration;
    holdReleased.notify_all();
}

void UseFakeMountsForTesting(const std::string& mountinfo, const std::string& sysfs,
                             const std::string& byUuid) {
    std::lock_guard lock(hooksMutex);
    // Only the first two paths decide: byUuid alone does not switch the made-up machine on.
    if (mountinfo.empty() && sysfs.empty()) {
        fakeMounts.reset();
    } else {
        fakeMounts = test_hooks::MountSources{mountinfo, sysfs, MountNotifier(), byUuid};
    }
}

void SetHoleCheckOffForTesting(bool off) {
    holeCheckOff.store(off);
}

void FireMountWatchForTesting() {
    // An eventfd takes 8-byte writes and adds them up, so two calls before a read leave a count of
    // 2 and the descriptor simply stays readable.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(MountNotifier(), &one, sizeof one);
}

void ResetTestHooks() {
    {
        // The lock ends with this block, so it is not held while faults::Reset and file_log::Stop
        // take their own.
        std::lock_guard lock(hooksMutex);
        moduleFile.reset();
        roleWaitHook = nullptr;
        fakeMounts.reset();
    }
    DrainMountNotifier();
    startupHold.store(nullptr);
    failAcquire.store(false);
    failGenRandom.store(false);
    holeCheckOff.store(false);
    faults::Reset();
    file_log::Stop();
}

namespace test_hooks {

std::optional<std::string> ModuleFile() {
    std::lock_guard lock(hooksMutex);
    return moduleFile;
}

std::function<void()> RoleWaitHook() {
    std::lock_guard lock(hooksMutex);
    // Answers a copy, so the caller runs the hook after the lock is gone and the hook may itself
    // use the setters here.
    return roleWaitHook;
}

void HoldJob(const std::function<void()>& announce) {
    // The lock is held from reading the generation through announce until wait gives it up, so a
    // release from another thread, even one prompted by announce, cannot slip in unnoticed. If
    // generation 4 was read, the release makes it 5 and the wait ends; the comparison also sends a
    // spurious wake-up back to waiting. For the same reason announce must not call
    // ReleaseJobHoldsForTest on its own thread: it would block on holdMutex.
    std::unique_lock lock(holdMutex);
    const std::uint64_t generation = holdGeneration;
    announce();
    holdReleased.wait(lock, [generation] { return holdGeneration != generation; });
}

std::optional<MountSources> FakeMounts() {
    std::lock_guard lock(hooksMutex);
    return fakeMounts;
}

bool CryptAcquireFails() {
    return failAcquire.load();
}

bool CryptGenRandomFails() {
    return failGenRandom.load();
}

bool HoleCheckOff() {
    return holeCheckOff.load();
}

void StartupThreadBegins() {
    // Loaded once, so a reset between the test and the call cannot turn it into a null call.
    if (void (*hold)() = startupHold.load())
        hold();
}

}  // namespace test_hooks

}  // namespace platform

namespace tandrix {

void SetStartupThreadHoldForTesting(void (*hold)()) {
    platform::startupHold.store(hold);
}

}  // namespace tandrix
