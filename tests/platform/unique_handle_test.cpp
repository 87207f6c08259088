// The handle owner closes exactly the handle it holds, once, and nothing it has given up.
#include "platform/unique_handle.h"

#include <gtest/gtest.h>

#include <utility>

#include "platform/files.h"
#include "platform_fixture.h"

namespace platform {
namespace {

// Opens real files and asks the handle table whether each is still open after an owner went out of
// scope, released, moved or reset it. The raw handles are kept beside the owners, since an owner
// cannot tell what became of a handle it gave up.
class UniqueHandleTest : public tandrix::test::PlatformTest {
  protected:
    HANDLE Open(char const* name) {
        HANDLE const file =
            CreateFileA(Path(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS, 0);
        EXPECT_NE(file, INVALID_HANDLE_VALUE);
        return file;
    }
    // A closed handle is stale: the table no longer knows it.
    static bool IsOpen(HANDLE file) { return GetFileType(file) == FILE_TYPE_DISK; }
};

TEST_F(UniqueHandleTest, ClosesOnScopeExitButNotWhatItReleased) {
    HANDLE const closed = Open("a");
    HANDLE const released = Open("b");
    {
        UniqueHandle owner(closed);
        UniqueHandle other(released);
        EXPECT_TRUE(owner);
        EXPECT_EQ(owner.get(), closed);
        EXPECT_EQ(other.release(), released);
        EXPECT_FALSE(other.valid());
    }
    EXPECT_FALSE(IsOpen(closed));
    EXPECT_TRUE(IsOpen(released));
    // After release() closing is the caller's task again; success here also shows that the owner
    // had not closed it.
    EXPECT_TRUE(CloseHandle(released));
}

TEST_F(UniqueHandleTest, MoveHandsOverOwnershipAndResetClosesTheOldHandle) {
    HANDLE const first = Open("a");
    HANDLE const second = Open("b");
    UniqueHandle owner(first);
    UniqueHandle taken(std::move(owner));
    // The source is left empty, so its destructor cannot close the handle a second time.
    EXPECT_FALSE(owner.valid());
    EXPECT_EQ(taken.get(), first);
    EXPECT_TRUE(taken.reset(second));
    EXPECT_FALSE(IsOpen(first));
    EXPECT_TRUE(IsOpen(second));
    UniqueHandle assigned;
    assigned = std::move(taken);
    EXPECT_TRUE(IsOpen(second));
    EXPECT_TRUE(assigned.reset());
    EXPECT_FALSE(IsOpen(second));
    EXPECT_FALSE(assigned);
}

TEST_F(UniqueHandleTest, FailedOpensMakeAnEmptyOwner) {
    for (HANDLE const failed : {INVALID_HANDLE_VALUE, static_cast<HANDLE>(nullptr)}) {
        UniqueHandle owner(failed);
        EXPECT_FALSE(owner);
        // A null handle is turned into INVALID_HANDLE_VALUE, so an empty owner has one value to
        // compare with.
        EXPECT_EQ(owner.get(), INVALID_HANDLE_VALUE);
        EXPECT_TRUE(owner.reset());
    }
}

}  // namespace
}  // namespace platform
