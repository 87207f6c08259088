// The program's side of the test hooks (test_hooks.h): nothing armed, nothing counted,
// nothing recorded.
#include "platform/test_hooks.h"

#include <unistd.h>

#include <cstdint>

#include "platform/fault_injection_internal.h"
#include "platform/file_log_internal.h"

namespace platform {

namespace faults {

[[gnu::weak]] bool ShouldFail(Operation /*op*/) {
    return false;
}

[[gnu::weak]] std::uint64_t AllowedWriteBytes(std::uint64_t requested) {
    return requested;
}

[[gnu::weak]] int LookFault(const char* /*path*/) {
    return 0;
}

[[gnu::weak]] int NewFileFault(const char* /*path*/) {
    return 0;
}

[[gnu::weak]] int FileCall() {
    return 0;
}

}  // namespace faults

namespace file_log {

[[gnu::weak]] void Changed(Kind /*kind*/, int /*fd*/, const char* /*path*/, const char* /*to*/,
                           std::uint64_t /*offset*/, std::uint64_t /*length*/,
                           const void* /*bytes*/, int /*source*/, std::uint64_t /*sourceAt*/) {}

}  // namespace file_log

namespace test_hooks {

[[gnu::weak]] std::optional<std::string> ModuleFile() {
    return std::nullopt;
}

[[gnu::weak]] std::function<void()> RoleWaitHook() {
    return {};
}

[[gnu::weak]] void StartupThreadBegins() {}

[[gnu::weak]] bool CryptAcquireFails() {
    return false;
}

[[gnu::weak]] bool CryptGenRandomFails() {
    return false;
}

[[gnu::weak]] void HoldJob(const std::function<void()>& announce) {
    announce();
    // pause also returns after a signal handler has run; the hold lasts until the process ends.
    for (;;) ::pause();
}

[[gnu::weak]] bool HoleCheckOff() {
    return false;
}

[[gnu::weak]] std::optional<MountSources> FakeMounts() {
    return std::nullopt;
}

}  // namespace test_hooks

}  // namespace platform
