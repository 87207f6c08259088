// The mount watch on the kernel's own table: a file system mounted, then unmounted, is told
// each time. The mounts are made in a mount namespace of a child test program's own, so the
// machine's mounts stay as they are.
#include "platform/mount_watch.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>

#include "support/files.h"
#include "support/program_runner.h"

namespace platform {
namespace {

// Names the folder to mount on, in the child program only.
constexpr char kChildVariable[] = "TANDRIX_TEST_MOUNT_WATCH_FOLDER";
constexpr char kChildTest[] = "KernelMountWatchTest.ToldOfEachMountInANamespaceOfItsOwn";

using KernelMountWatchTest = tandrix::test::ProcessStateTest;

// Counts what the watch tells, for a thread that waits for a count.
struct Changes {
    std::mutex mutex;
    std::condition_variable told;
    int count = 0;

    void Tell() {
        const std::lock_guard lock(mutex);
        ++count;
        told.notify_all();
    }
    // False when the count never came: a bound, so that a failing test ends.
    bool WaitFor(int wanted) {
        std::unique_lock lock(mutex);
        return told.wait_for(lock, std::chrono::seconds(20), [&] { return count >= wanted; });
    }
};

TEST_F(KernelMountWatchTest, ToldOfEachMountInANamespaceOfItsOwn) {
    const char* folder = ::getenv(kChildVariable);
    if (folder == nullptr)
        GTEST_SKIP() << "runs as the child program of TheKernelsMountTableIsWatched";
    // The test thread is the process's first, so /proc/self/mountinfo is this namespace's.
    if (::unshare(CLONE_NEWNS) != 0)
        GTEST_SKIP() << "no mount namespace of our own: errno " << errno;
    // Our mounts must not reach the machine's namespace. Where "/" is no mount point (a
    // chroot) its propagation cannot be changed, so the test cannot run without that risk.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "the root's mounts cannot be made private here: errno " << errno;
    Changes changes;
    {
        const std::unique_ptr<MountWatch> watch = MountWatch::Start([&] { changes.Tell(); });
        ASSERT_NE(watch, nullptr);
        ASSERT_EQ(::mount("tandrix-test", folder, "tmpfs", 0, nullptr), 0) << errno;
        EXPECT_TRUE(changes.WaitFor(1));
        ASSERT_EQ(::umount(folder), 0) << errno;
        EXPECT_TRUE(changes.WaitFor(2));
    }
    // Each change is told once (the poll that reports it marks it seen), and once ended the
    // watch tells nothing more.
    const int told = changes.count;
    EXPECT_EQ(told, 2);
    ASSERT_EQ(::mount("tandrix-test", folder, "tmpfs", 0, nullptr), 0) << errno;
    ASSERT_EQ(::umount(folder), 0) << errno;
    EXPECT_EQ(changes.count, told);
}

TEST_F(KernelMountWatchTest, TheKernelsMountTableIsWatched) {
    if (::getenv(kChildVariable) != nullptr)
        GTEST_SKIP() << "the child program runs only its own test";
    const tandrix::test::TempFolder folder("mount-watch");
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    const tandrix::test::ProgramRun run =
        tandrix::test::RunProgram(self, {self, std::string("--gtest_filter=") + kChildTest},
                                  {{kChildVariable, folder.path()}});
    if (run.out.find("[  SKIPPED ] 1 test") != std::string::npos)
        GTEST_SKIP() << "this machine lets no test mount file systems:\n" << run.out;
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace platform
