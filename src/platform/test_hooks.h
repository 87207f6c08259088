// The points where a test build steps into the program. The program links the do-nothing
// definitions of test_hooks.cpp, which are weak: the test executables and fuzz targets also
// link the tandrix_test_hooks library (platform/testing/), whose definitions replace them and
// hold what the tests set (the fault switch of fault_injection.h, the calls of
// platform/testing/hooks.h). So the shipped program carries neither that state nor its locks.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace platform::test_hooks {

// A program file name a test set in place of the program's own (GetModuleFileNameA).
std::optional<std::string> ModuleFile();

// What a thread runs once as it is about to wait for the window role (window_model.h).
std::function<void()> RoleWaitHook();

// Called by a window's start-up thread before its first step.
void StartupThreadBegins();

// Whether every CryptAcquireContextA, or every CryptGenRandom, is to fail (crypto.h).
bool CryptAcquireFails();
bool CryptGenRandomFails();

// Holds a job that TANDRIX_TEST_JOB_HOLD asks to hold (replace_file.h): runs announce, then
// blocks the calling thread. In the program the hold lasts until the process ends; in a test
// program until ReleaseJobHoldsForTest, also when that comes as soon as announce has run.
void HoldJob(const std::function<void()>& announce);

// Whether FileHasHoles (file_ranges.h) is to answer every file as one without holes, so that a
// test may fill from a sparse pad of 4 GiB and more, which it could not write in full cheaply.
bool HoleCheckOff();

// A made-up machine a test set in place of /proc/self/mountinfo, /sys (drive_discovery.h) and
// /dev/disk/by-uuid (volume_identity.h), and the descriptor that tells its mount watches of a
// change (mount_watch.h): an eventfd the test writes to, where the real table has poll's POLLPRI.
struct MountSources {
    std::string mountinfo;
    std::string sysfs;
    int notifier = -1;
    std::string byUuid;
};
std::optional<MountSources> FakeMounts();

}  // namespace platform::test_hooks
