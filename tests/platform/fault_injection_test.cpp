// The fault switch: the Nth call of an operation fails as a real failure would, and writes
// stop at a byte limit.
#include "platform/fault_injection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_ranges.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform_fixture.h"

namespace platform {
namespace {

using faults::Operation;
using FaultInjectionTest = tandrix::test::PlatformTest;

// The count is handed out after a failure too, so callers can tell a refused write from a partial
// one. It starts at 0 in case the call leaves it alone.
bool Write(HANDLE file, std::string const& bytes, DWORD* written = nullptr) {
    DWORD n = 0;
    BOOL const ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &n);
    if (written != nullptr)
        *written = n;
    return ok != FALSE;
}

TEST_F(FaultInjectionTest, OnlyTheNthWriteFailsAndWritesNothing) {
    HANDLE const file = CreateFileA(Path("f").c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS, 0);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The fault fires once: write 1 passes, write 2 fails and write 3 passes again without
    // disarming.
    faults::FailNth(Operation::Write, 2);
    // No write below can report 99, so a count left untouched would show.
    DWORD written = 99;
    EXPECT_TRUE(Write(file, "one ", &written));
    EXPECT_EQ(written, 4u);
    EXPECT_FALSE(Write(file, "two ", &written));
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(Write(file, "three", &written));
    CloseHandle(file);
    // The failed write must not move the position either: "three" lands at offset 4, directly
    // after "one ", with no gap.
    EXPECT_EQ(ReadBytes(Path("f")), "one three");
}

// The nth file call of any kind fails with the error asked for, doing nothing; its neighbours
// succeed.
TEST_F(FaultInjectionTest, TheNthFileCallFailsWithTheErrorAskedFor) {
    WriteBytes(Path("f"), "keep me");
    // Two different codes show that the requested error is passed on and not replaced by a fixed
    // one.
    for (const int error : {EIO, ENOSPC}) {
        SCOPED_TRACE(error);
        // Arming starts the count afresh: the open is call 1, the resize call 2 and the flush call
        // 3. The second round relies on this, as the first has already gone past call 2.
        faults::FailFileCall(2, error);
        HANDLE const file = CreateFileA(Path("f").c_str(), GENERIC_WRITE, 0, OPEN_EXISTING, 0);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        // Cleared so that the value read below can only come from the failed call.
        errno = 0;
        EXPECT_EQ(SetFileSizeEx(file, 0), FALSE);
        EXPECT_EQ(errno, error);
        // A resize to 0 would have emptied the file, so the intact bytes show that the fault
        // struck before the real call.
        EXPECT_EQ(ReadBytes(Path("f")), "keep me");
        EXPECT_TRUE(FlushFileBuffers(file));
        CloseHandle(file);
    }
    faults::FailFileCall(1, EIO);
    // With a count of 1 the open itself is the failing call, so there is no handle to close.
    EXPECT_EQ(CreateFileA(Path("f").c_str(), GENERIC_READ, 0, OPEN_EXISTING, 0),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(LastErrorText(), "Input/output error");
}

TEST_F(FaultInjectionTest, EachOperationFailsAsARealFailureDoes) {
    WriteBytes(Path("existing"), "keep me");
    WriteBytes(Path("from"), "from");

    // CREATE_ALWAYS empties an existing file while opening it, so the fault has to strike before
    // the real open or the old bytes would be lost.
    faults::FailNth(Operation::Create, 1);
    EXPECT_EQ(CreateFileA(Path("existing").c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS, 0),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(ReadBytes(Path("existing")), "keep me");  // not emptied
    // Armed again because the first fault was used up by the call above.
    faults::FailNth(Operation::Create, 1);
    EXPECT_EQ(CreateFileA(Path("new").c_str(), GENERIC_WRITE, 0, CREATE_NEW, 0),
              INVALID_HANDLE_VALUE);
    EXPECT_FALSE(Exists(Path("new")));

    // This open passes because the second Create fault is spent as well.
    HANDLE const file = CreateFileA(Path("existing").c_str(), GENERIC_READ, 0, OPEN_EXISTING, 0);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    faults::FailNth(Operation::Read, 1);
    char buffer[16] = {};
    DWORD read = 99;
    // A failed read sets the count to 0, replacing the 99. The retry then returns all 7 bytes from
    // the start, within the 16 asked for.
    EXPECT_FALSE(ReadFile(file, buffer, sizeof buffer, &read));
    EXPECT_EQ(read, 0u);
    EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &read));  // the position did not move
    EXPECT_EQ(std::string(buffer, read), "keep me");
    CloseHandle(file);

    faults::FailNth(Operation::Rename, 1);
    EXPECT_FALSE(
        MoveFileExA(Path("from").c_str(), Path("existing").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(ReadBytes(Path("from")), "from");
    EXPECT_EQ(ReadBytes(Path("existing")), "keep me");
    // The same source moves normally once the fault is spent, which shows that the failed rename
    // left it usable.
    EXPECT_TRUE(MoveFileExA(Path("from").c_str(), Path("to").c_str(), 0));

    // Only the second of three allocations is null, so the first and third are the ones to free.
    faults::FailNth(Operation::Alloc, 2);
    void* first = GlobalAlloc(GMEM_ZEROINIT, 64);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(GlobalAlloc(GMEM_ZEROINIT, 64), nullptr);
    void* third = GlobalAlloc(GMEM_ZEROINIT, 64);
    EXPECT_NE(third, nullptr);
    GlobalFree(first);
    GlobalFree(third);

    // A file's flush and a folder's count as one operation.
    HANDLE const flushed = CreateFileA(Path("to").c_str(), GENERIC_WRITE, 0, OPEN_EXISTING, 0);
    ASSERT_NE(flushed, INVALID_HANDLE_VALUE);
    // Both kinds of flush share one counter: the file's is 1, the folder's is 2 and fails, and the
    // file's next one is 3 and passes.
    faults::FailNth(Operation::Flush, 2);
    EXPECT_TRUE(FlushFileBuffers(flushed));
    EXPECT_FALSE(FlushFolderOfFile(Path("to").c_str()));
    EXPECT_TRUE(FlushFileBuffers(flushed));
    CloseHandle(flushed);
}

TEST_F(FaultInjectionTest, OperationsAreCountedApartAndALaterArmingReplaces) {
    faults::FailNth(Operation::Write, 1);
    // If both armings held, "a" would fail as write 1. With the later one alone, "a" and "b" pass,
    // "c" fails as write 3 and "d" passes.
    faults::FailNth(Operation::Write, 3);  // replaces the first
    HANDLE const file =
        CreateFileA(Path("f").c_str(), GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS, 0);
    char byte = 0;
    DWORD n = 0;
    // The file is still empty, so this read succeeds with nothing, yet it counts as a Read.
    EXPECT_TRUE(ReadFile(file, &byte, 1, &n));  // reads do not count as writes
    EXPECT_TRUE(Write(file, "a"));
    EXPECT_TRUE(Write(file, "b"));
    EXPECT_FALSE(Write(file, "c"));
    EXPECT_TRUE(Write(file, "d"));
    CloseHandle(file);
    // Failed calls are counted too: the 4 includes the refused "c".
    EXPECT_EQ(faults::Calls(Operation::Write), 4u);
    EXPECT_EQ(faults::Calls(Operation::Read), 1u);
    EXPECT_EQ(faults::Calls(Operation::Create), 1u);
    EXPECT_EQ(faults::Calls(Operation::Rename), 0u);

    // Counting a run's steps, then failing each in turn, is how callers walk their faults.
    faults::Reset();
    EXPECT_EQ(faults::Calls(Operation::Write), 0u);
    // Calls are numbered from 1, so 0 matches none of them and the write below goes through.
    faults::FailNth(Operation::Write, 0);  // not armed
    HANDLE const again = CreateFileA(Path("g").c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS, 0);
    EXPECT_TRUE(Write(again, "x"));
    CloseHandle(again);
}

TEST_F(FaultInjectionTest, WritesStopAtTheByteLimitLikeAFullDisk) {
    struct LimitCase {
        // The limit is a budget shared by the writes that follow, not a cap on each one.
        std::uint64_t limit;
        // The three lists run in parallel: entry i of written and ok is the result expected of
        // write i, so they must have equal lengths.
        std::vector<std::string> writes;
        std::vector<DWORD> written;
        std::vector<bool> ok;
        std::string file;
    };
    // With a limit of 10, "abcd" leaves 6, so "efghijkl" stores its first 6 bytes and fails, and
    // "mn" finds nothing left. The file then holds 4 + 6 = 10 bytes.
    LimitCase const cases[] = {
        {10, {"abcd", "efghijkl", "mn"}, {4, 6, 0}, {true, false, false}, "abcdefghij"},
        {4, {"abcd", "e"}, {4, 0}, {true, false}, "abcd"},  // reaching it exactly is fine
        {0, {"a"}, {0}, {false}, ""},
        {3, {"", "abcdef"}, {0, 3}, {true, false}, "abc"},  // an empty write succeeds
    };
    for (LimitCase const& c : cases) {
        SCOPED_TRACE(c.limit);
        // Lifts the previous case's limit. The file needs no such step, since CREATE_ALWAYS
        // empties it.
        faults::Reset();
        HANDLE const file = CreateFileA(Path("f").c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS, 0);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        faults::FailWriteAfterBytes(c.limit);
        for (std::size_t i = 0; i < c.writes.size(); ++i) {
            DWORD written = 99;
            // A write cut short reports failure and a count above 0 together, so the return value
            // alone does not tell whether bytes reached the file.
            EXPECT_EQ(Write(file, c.writes[i], &written), c.ok[i]) << i;
            EXPECT_EQ(written, c.written[i]) << i;
        }
        CloseHandle(file);
        EXPECT_EQ(ReadBytes(Path("f")), c.file);
    }
    faults::Reset();
    HANDLE const file = CreateFileA(Path("f").c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS, 0);
    // The last case used up its limit of 3, so these 10 bytes get through only if Reset removed
    // it.
    EXPECT_TRUE(Write(file, "free again"));
    CloseHandle(file);
}

TEST_F(FaultInjectionTest, ExactlyOneWriteFailsAmongManyThreads) {
    constexpr int kThreads = 8;
    constexpr int kWrites = 100;
    // 250 lies well inside the 800 writes in total, but which thread makes that write differs from
    // run to run.
    faults::FailNth(Operation::Write, 250);
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while threads run. The rest is
        // captured by reference, which holds because the threads are joined before those variables
        // go out of scope.
        threads.emplace_back([&, t] {
            // Appended: "t" + std::to_string(t) draws a false -Wrestrict from GCC 12 here.
            std::string const path = Path(std::string("t").append(std::to_string(t)));
            // Each thread has its own file, so an open without sharing cannot be refused on
            // account of another thread.
            HANDLE const file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS, 0);
            for (int i = 0; i < kWrites; ++i)
                if (!Write(file, "x"))
                    ++failed;
            CloseHandle(file);
        });
    }
    for (std::thread& thread : threads) thread.join();
    // A counter that lost or repeated a number under contention could give no failure or two. The
    // total of 8 * 100 = 800 includes the failed write.
    EXPECT_EQ(failed.load(), 1);
    EXPECT_EQ(faults::Calls(Operation::Write), std::uint64_t{kThreads * kWrites});
}

}  // namespace
}  // namespace platform
