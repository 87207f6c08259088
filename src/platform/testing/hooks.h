// The switches tests set at the program's test hooks (platform/test_hooks.h). Defined only in
// the tandrix_test_hooks library, which test builds link and the program does not.
#pragma once

#include <functional>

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
}  // namespace crypto_faults

// Lets every job held by TANDRIX_TEST_JOB_HOLD (replace_file.h) go on.
void ReleaseJobHoldsForTest();

// Turns every switch above and the fault switch off, as in a fresh process.
void ResetTestHooks();

}  // namespace platform

namespace tandrix {

// Called by the start-up thread before its first step, so a test can keep it at work while
// it acts on the window. Null for none.
void SetStartupThreadHoldForTesting(void (*hold)());

}  // namespace tandrix
