// The switches tests set at the program's test hooks (platform/test_hooks.h). Defined only in
// the tandrix_test_hooks library, which test builds link and the program does not.
#pragma once

#include <functional>
#include <string>

#include "platform/registry.h"

namespace platform {

// GetModuleFileNameA answers path as the program's file, as for a copy installed there, until
// this is called with null. An empty path stands for a file that cannot be told.
void SetModuleFileNameForTesting(const char* path);

namespace window {
// Runs on a thread that is about to wait while another thread holds the window role; empty
// for none.
void SetRoleWaitHookForTesting(std::function<void()> hook);
}  // namespace window

namespace crypto_faults {
// Makes every CryptAcquireContextA, or every CryptGenRandom, fail until reset.
void FailAcquire(bool fail);
void FailGenRandom(bool fail);
// Forgets the key containers made so far (crypto.h).
void ForgetContainers();
}  // namespace crypto_faults

// Whether writes under a registry root are allowed (registry.h describes the default).
void SetRegistryRootWritable(HKEY root, bool writable);
// Empties the registry's store and restores the default rights. Keys still open become
// invalid.
void ResetRegistry();

// Lets every job held by TANDRIX_TEST_JOB_HOLD (replace_file.h) go on.
void ReleaseJobHoldsForTest();

// Drive discovery and the volume lookup read this mountinfo file, sysfs folder and by-uuid
// folder (none when empty) instead of the machine's own, and mount watches wait on the
// notifier that FireMountWatchForTesting writes to, until this is called with empty paths.
void UseFakeMountsForTesting(const std::string& mountinfo, const std::string& sysfs,
                             const std::string& byUuid = {});
// Tells the mount watches that the made-up mount table changed, as poll tells of a real one.
void FireMountWatchForTesting();

// Makes FileHasHoles (file_ranges.h) answer no holes for every file while on.
void SetHoleCheckOffForTesting(bool off);

// Turns every switch above, the fault switch and the change recorder off, as in a fresh
// process.
void ResetTestHooks();

}  // namespace platform

namespace tandrix {

// Called by the start-up thread before its first step, so a test can keep it at work while
// it acts on the window. Null for none.
void SetStartupThreadHoldForTesting(void (*hold)());

}  // namespace tandrix
