// Buffer and Thread: what their owners rely on when they go, and the fault switch's reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include "platform/buffer.h"
#include "platform/fault_injection.h"
#include "platform/thread.h"
#include "platform_fixture.h"

namespace platform {
namespace {

using BufferThreadTest = tandrix::test::PlatformTest;

TEST_F(BufferThreadTest, BuffersAreZeroedAndAFailedAllocationIsEmpty) {
    for (const bool secret : {false, true}) {
        SCOPED_TRACE(secret ? "secret" : "ordinary");
        Buffer buffer = secret ? Buffer::Secret(4096) : Buffer::Ordinary(4096);
        ASSERT_TRUE(buffer);
        EXPECT_EQ(buffer.size(), 4096u);
        EXPECT_EQ(buffer.IsSecret(), secret);
        EXPECT_TRUE(std::all_of(buffer.Bytes().begin(), buffer.Bytes().end(),
                                [](std::byte b) { return b == std::byte{0}; }));
        Buffer moved = std::move(buffer);
        EXPECT_FALSE(buffer);  // NOLINT: a moved-from buffer holds nothing
        EXPECT_EQ(moved.size(), 4096u);

        faults::FailNth(faults::Operation::Alloc, 1);
        const Buffer failed = secret ? Buffer::Secret(16) : Buffer::Ordinary(16);
        EXPECT_FALSE(failed);
        EXPECT_EQ(failed.size(), 0u);
        faults::Reset();
    }
}

TEST_F(BufferThreadTest, AThreadIsJoinedWhenItGoesAndMayLetItselfGo) {
    std::atomic<bool> ran{false};
    {
        const Thread thread = Thread::Start([&ran] { ran = true; });
        ASSERT_TRUE(thread.Started());
    }
    EXPECT_TRUE(ran);  // the owner's end waited for the work

    // A thread that holds the last reference to its own owner ends it without waiting for
    // itself (a wait would never end, and an owner that neither waits nor lets go aborts).
    struct Signals {
        std::atomic<bool> go{false};
        std::atomic<bool> ended{false};
    };
    // Shared, so that the let-go thread may still touch them after the test has seen the end.
    const auto signals = std::make_shared<Signals>();
    auto self = std::make_shared<Thread>();
    *self = Thread::Start([signals, owner = self]() mutable {
        signals->go.wait(false);
        owner.reset();
        signals->ended = true;
        signals->ended.notify_one();
    });
    self.reset();
    signals->go = true;
    signals->go.notify_one();
    signals->ended.wait(false);
    EXPECT_TRUE(signals->ended);
}

}  // namespace
}  // namespace platform
