// Who may change a file: the owner and the write rights of other accounts, links not followed.
#include "platform/file_guard.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform_fixture.h"

namespace platform {
namespace {

using FileGuardTest = tandrix::test::PlatformTest;

TEST_F(FileGuardTest, OthersMayWriteByTheirBitOrByAGroupNotTheUsersOwn) {
    struct Case {
        const char* name;
        mode_t mode;
        bool foreignGroup;  // the file's group is not the user's own (needs root to set)
        bool othersMayWrite;
    };
    // Mode 0620 appears twice with opposite answers: the group's write bit counts only when the
    // group is not the user's own. For 0640 a foreign group makes no difference, because it may
    // only read.
    const Case cases[] = {
        {"the owner's alone", 0600, false, false},
        {"readable by everyone", 0644, false, false},
        {"writable by everyone", 0602, false, true},
        {"writable by the user's own group", 0620, false, false},
        {"writable by another group", 0620, true, true},
        {"readable by another group", 0640, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only this case is passed over without root; the others still run.
        if (c.foreignGroup && ::geteuid() != 0)
            continue;
        const std::string path = WriteInFolder("file", "bytes");
        // Set explicitly, because the mode of a newly created file also depends on the umask.
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        if (c.foreignGroup) {
            // The owner stays the same, so ownedByUser must still hold below and only the group
            // varies.
            ASSERT_EQ(::chown(path.c_str(), ::geteuid(), 65534), 0);
        }
        const FileGuard guard = GuardOf(path.c_str());
        EXPECT_TRUE(guard.exists);
        EXPECT_TRUE(guard.regular);
        EXPECT_TRUE(guard.ownedByUser);
        EXPECT_EQ(guard.othersMayWrite, c.othersMayWrite);
        EXPECT_EQ(guard.size, 5u);
        // The next case then starts from a new file and not from one with a changed group.
        std::filesystem::remove(path);
    }
}

TEST_F(FileGuardTest, ALinkIsDescribedNotFollowedAndAnotherOwnerIsTold) {
    const std::string target = WriteInFolder("target", "bytes");
    std::filesystem::create_symlink(target, Path("link"));
    // The target is a regular file, so regular would be true here if the link were followed.
    const FileGuard link = GuardOf(Path("link").c_str());
    EXPECT_TRUE(link.exists);
    EXPECT_TRUE(link.link);
    EXPECT_FALSE(link.regular);
    EXPECT_FALSE(GuardOf(Path("missing").c_str()).exists);
    EXPECT_TRUE(GuardOf(dir_.c_str()).folder);
    // Placed after the link checks so that those run for every account.
    if (::geteuid() != 0)
        GTEST_SKIP() << "a file of another account needs root";
    ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
    const FileGuard foreign = GuardOf(target.c_str());
    // Being foreign to the user does not make an owner the system: both answers are false for this
    // account.
    EXPECT_FALSE(foreign.ownedByUser);
    EXPECT_FALSE(foreign.ownedBySystem);
}

}  // namespace
}  // namespace platform
