// Reading, writing, positions, sizes, times, attributes, folders, deletion, renaming and the
// handle table.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/drives.h"
#include "platform/files.h"
#include "platform_fixture.h"

namespace platform {
namespace {

using FileIoTest = tandrix::test::PlatformTest;

constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;

// The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined. The
// shift binds tighter than the |, so the low half joins afterwards.
std::uint64_t Ticks(FILETIME const& t) {
    return std::uint64_t{t.dwHighDateTime} << 32 | t.dwLowDateTime;
}

// The first cast keeps the low 32 bits and drops the rest, which the second half carries; this is
// the inverse of Ticks.
FILETIME FromTicks(std::uint64_t ticks) {
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// 100-ns units from 1601 to a Unix time.
std::uint64_t TicksAt(std::int64_t unixSeconds, std::uint64_t extraTicks = 0) {
    // The sum is formed while still signed, so times before 1970 work: -1 becomes 11644473599
    // seconds. The result must not fall before 1601, or the cast would wrap. extraTicks below
    // 10000000 stays within the second.
    return static_cast<std::uint64_t>(unixSeconds + 11644473600) * 10000000u + extraTicks;
}

TEST_F(FileIoTest, WritesReadsAndSeeksRoundTrip) {
    HANDLE const file = CreateFileA(Path("f").c_str(), kReadWrite, 0, CREATE_ALWAYS, 0);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    std::string const data = "0123456789";
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(file, data.data(), 10, &done));
    EXPECT_EQ(done, 10u);

    struct SeekCase {
        LONG distance;
        DWORD method;
        DWORD position;
    };
    // The rows depend on their order, as FILE_CURRENT starts from the row before: 4 + 2 = 6, then
    // 6 - 3 = 3. FILE_END counts from the 10 bytes written, so -1 gives 9 and 5 gives 15, past the
    // end.
    SeekCase const seeks[] = {
        {0, FILE_BEGIN, 0},    {4, FILE_BEGIN, 4}, {2, FILE_CURRENT, 6},
        {-3, FILE_CURRENT, 3}, {-1, FILE_END, 9},  {5, FILE_END, 15},
    };
    for (SeekCase const& s : seeks) {
        EXPECT_EQ(SetFilePointer(file, s.distance, nullptr, s.method), s.position);
    }
    // Before the start is refused and the position stays.
    SetFilePointer(file, 7, nullptr, FILE_BEGIN);
    // 7 - 8 would be -1. The next call, a move by 0 from the current place, is the way to ask for
    // the position and shows that it is still 7.
    EXPECT_EQ(SetFilePointer(file, -8, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), 7u);
    // 3 is none of the three seek methods, so it is refused even with a distance of 0.
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, 3), INVALID_SET_FILE_POINTER);

    char buffer[16] = {};
    DWORD read = 0;
    // 16 bytes are asked for and 3 come back, which is a success. It also shows that the earlier
    // seek to 15 did not lengthen the file.
    ASSERT_TRUE(ReadFile(file, buffer, 16, &read));
    EXPECT_EQ(std::string(buffer, read), "789");
    // At the end a read succeeds with nothing.
    EXPECT_TRUE(ReadFile(file, buffer, 16, &read));
    EXPECT_EQ(read, 0u);
    // Asking for no bytes is a success too, even at the end.
    EXPECT_TRUE(ReadFile(file, buffer, 0, &read));

    SetFilePointer(file, 4, nullptr, FILE_BEGIN);
    // The file is cut at the current position, so the seek to 4 has to come first; 10 bytes become
    // 4.
    EXPECT_TRUE(SetEndOfFile(file));
    // The 99 shows that the high half is written even when it is 0.
    DWORD high = 99;
    EXPECT_EQ(GetFileSize(file, &high), 4u);
    EXPECT_EQ(high, 0u);
    EXPECT_TRUE(FlushFileBuffers(file));
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(ReadBytes(Path("f")), "0123");
}

TEST_F(FileIoTest, SizesAndPositionsPastFourGibibytesUseTheHighHalf) {
    HANDLE const file = CreateFileA(Path("big").c_str(), kReadWrite, 0, CREATE_ALWAYS, 0);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The high half counts units of 2^32 bytes. It is passed in as part of the distance and comes
    // back as part of the new position.
    LONG high = 1;
    EXPECT_EQ(SetFilePointer(file, 16, &high, FILE_BEGIN), 16u);  // 4 GiB + 16
    EXPECT_EQ(high, 1);
    // The size grows from 0 to 4 GiB + 16 without a byte written, so the test needs hardly any
    // disk space.
    ASSERT_TRUE(SetEndOfFile(file));  // sparse
    DWORD sizeHigh = 0;
    EXPECT_EQ(GetFileSize(file, &sizeHigh), 16u);
    EXPECT_EQ(sizeHigh, 1u);
    EXPECT_EQ(GetFileSize(file, nullptr), 16u);
    // Without a high half a position past 4 GiB cannot be reported, so it is refused.
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    // The end is at 4 GiB + 16, and the low half alone would read as 16. The refusal leaves the
    // position at 0, as the next line confirms.
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), 0u);
    // High -1 and low -16 together form the 64-bit value -16. From 4 GiB + 16 that leads to
    // exactly 4 GiB, so the low half is 0 and the high half 1.
    high = -1;  // back by 16 from the end, as a 64-bit distance
    EXPECT_EQ(SetFilePointer(file, -16, &high, FILE_END), 0u);
    EXPECT_EQ(high, 1);
    CloseHandle(file);
}

TEST_F(FileIoTest, TimesRoundTripAndANullTimeStaysAsItWas) {
    HANDLE const file = CreateFileA(Path("t").c_str(), kReadWrite, 0, CREATE_ALWAYS, 0);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FILETIME created{};
    FILETIME accessed{};
    FILETIME written{};
    ASSERT_TRUE(GetFileTime(file, &created, &accessed, &written));
    EXPECT_GT(Ticks(created), TicksAt(1577836800));  // after 2020
    // Equal times are allowed, as nothing has been written since the file was made.
    EXPECT_LE(Ticks(created), Ticks(written));

    struct TimeCase {
        const char* name;
        std::uint64_t accessTicks;
        std::uint64_t writeTicks;
    };
    // 9999999 is the last tick of its second, so rounding up would spill into the next one. The
    // third case gives negative Unix times, where seconds and fraction are easily split wrongly.
    TimeCase const cases[] = {
        {"whole seconds", TicksAt(981158400), TicksAt(1000000000)},
        {"sub-second", TicksAt(1234567890, 1234567), TicksAt(1700000000, 9999999)},
        {"before 1970", TicksAt(-86400 * 365), TicksAt(-1)},
    };
    for (TimeCase const& c : cases) {
        SCOPED_TRACE(c.name);
        FILETIME const a = FromTicks(c.accessTicks);
        FILETIME const w = FromTicks(c.writeTicks);
        // The null creation time leaves that one out; both others are set in one call.
        ASSERT_TRUE(SetFileTime(file, nullptr, &a, &w));
        FILETIME gotAccess{};
        FILETIME gotWrite{};
        ASSERT_TRUE(GetFileTime(file, nullptr, &gotAccess, &gotWrite));
        // The file system here keeps nanoseconds, finer than the 100-ns unit.
        EXPECT_EQ(Ticks(gotAccess), c.accessTicks);
        EXPECT_EQ(Ticks(gotWrite), c.writeTicks);
    }

    FILETIME const w = FromTicks(TicksAt(1100000000));
    // Only the write time is given. The access time must still be the last case's, so a null must
    // not be taken as zero or as the present time.
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &w));
    FILETIME gotAccess{};
    FILETIME gotWrite{};
    GetFileTime(file, nullptr, &gotAccess, &gotWrite);
    EXPECT_EQ(Ticks(gotWrite), TicksAt(1100000000));
    EXPECT_EQ(Ticks(gotAccess), TicksAt(-86400 * 365));  // from the last case

    // Linux cannot set a birth time: a creation time is accepted and left alone.
    FILETIME before{};
    GetFileTime(file, &before, nullptr, nullptr);
    FILETIME const c = FromTicks(TicksAt(500000000));
    // The call reports success though nothing changes, so success does not prove that a creation
    // time was stored. The values before and after are compared for that reason.
    EXPECT_TRUE(SetFileTime(file, &c, nullptr, nullptr));
    FILETIME after{};
    GetFileTime(file, &after, nullptr, nullptr);
    EXPECT_EQ(Ticks(after), Ticks(before));
    CloseHandle(file);
}

TEST_F(FileIoTest, AttributesFollowTypeModeAndName) {
    WriteBytes(Path("plain"), "x");
    WriteBytes(Path("locked"), "x");
    ::chmod(Path("locked").c_str(), 0444);
    WriteBytes(Path(".hidden"), "x");
    std::filesystem::create_directory(Path("folder"));
    std::filesystem::create_directory(Path(".folder"));
    ::setenv("TANDRIX_DRIVES", ("E=" + dir_ + ":removable").c_str(), 1);
    struct AttributeCase {
        // An owned string, because several paths are built on the spot and a bare pointer into one
        // could outlive it.
        std::string path;
        DWORD attributes;
    };
    // A trailing separator must not hide the name: ".folder/" is still hidden. ".." begins with a
    // dot as well but is not a hidden name. Folders carry no archive bit, and "E:" stands for dir_
    // itself.
    AttributeCase const cases[] = {
        {Path("plain"), FILE_ATTRIBUTE_ARCHIVE},
        {Path("locked"), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY},
        {Path(".hidden"), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN},
        {Path("folder"), FILE_ATTRIBUTE_DIRECTORY},
        {Path("folder/"), FILE_ATTRIBUTE_DIRECTORY},
        {Path(".folder/"), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN},
        {Path("folder/.."), FILE_ATTRIBUTE_DIRECTORY},
        {Path("missing"), INVALID_FILE_ATTRIBUTES},
        {"E:\\plain", FILE_ATTRIBUTE_ARCHIVE},
        {"E:", FILE_ATTRIBUTE_DIRECTORY},
        {"Q:\\plain", INVALID_FILE_ATTRIBUTES},
        {"", INVALID_FILE_ATTRIBUTES},
    };
    for (AttributeCase const& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(GetFileAttributesA(c.path.c_str()), c.attributes);
    }
}

TEST_F(FileIoTest, CreateDirectoryMakesOneLevel) {
    EXPECT_TRUE(CreateDirectoryA(Path("a").c_str()));
    EXPECT_FALSE(CreateDirectoryA(Path("a").c_str()));    // exists
    // "x" does not exist and is not made along the way, so a deeper path has to be created level
    // by level from the top.
    EXPECT_FALSE(CreateDirectoryA(Path("x/y").c_str()));  // parent missing
    EXPECT_TRUE(CreateDirectoryA(Path("a/b").c_str()));
    EXPECT_EQ(GetFileAttributesA(Path("a/b").c_str()), FILE_ATTRIBUTE_DIRECTORY);
    ::setenv("TANDRIX_DRIVES", ("F=" + dir_ + ":fixed").c_str(), 1);
    // Works because "a" was made above: F: stands for dir_, so the new folder is dir_/a/c.
    EXPECT_TRUE(CreateDirectoryA("F:\\a\\c"));
    EXPECT_TRUE(Exists(Path("a/c")));
    EXPECT_FALSE(CreateDirectoryA("G:\\a"));  // no such drive
}

TEST_F(FileIoTest, DeleteRemovesOnlyAFreeFile) {
    WriteBytes(Path("f"), "bytes");
    std::filesystem::create_directory(Path("folder"));
    EXPECT_FALSE(DeleteFileA(Path("missing").c_str()));
    // A folder is refused and stays, even though it is empty.
    EXPECT_FALSE(DeleteFileA(Path("folder").c_str()));
    EXPECT_TRUE(Exists(Path("folder")));
    // Neither mode shares deletion: sharing reads with others still does not let the file be
    // removed while the handle is open.
    for (DWORD const share : {DWORD{0}, FILE_SHARE_READ}) {
        HANDLE const held = CreateFileA(Path("f").c_str(), GENERIC_READ, share, OPEN_EXISTING, 0);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        EXPECT_FALSE(DeleteFileA(Path("f").c_str()));
        EXPECT_EQ(ReadBytes(Path("f")), "bytes");
        CloseHandle(held);
    }
    // The same call succeeds once the handle is closed, so the refusals above came from the open
    // handle and not from the file.
    EXPECT_TRUE(DeleteFileA(Path("f").c_str()));
    EXPECT_FALSE(Exists(Path("f")));
}

TEST_F(FileIoTest, MoveReplacesOnlyWhenAskedAndNeverAHeldFile) {
    struct MoveCase {
        const char* name;
        bool targetExists;
        // Makes sense only together with targetExists, because the holding open uses
        // OPEN_EXISTING.
        bool targetHeld;
        DWORD flags;
        bool moves;
    };
    // Write-through alone does not permit replacing. The unknown flag is tried with a free target,
    // so the flag itself is the only reason to refuse.
    MoveCase const cases[] = {
        {"new name", false, false, 0, true},
        {"new name, replace allowed", false, false, MOVEFILE_REPLACE_EXISTING, true},
        {"existing target", true, false, 0, false},
        {"existing target, replace", true, false, MOVEFILE_REPLACE_EXISTING, true},
        {"held target, replace", true, true, MOVEFILE_REPLACE_EXISTING, false},
        {"existing target, replace, write through", true, false,
         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, true},
        {"existing target, write through only", true, false, MOVEFILE_WRITE_THROUGH, false},
        {"unknown flag", false, false, 0x2, false},
    };
    for (MoveCase const& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left. The result is ignored because there may be nothing
        // to remove.
        std::remove(Path("to").c_str());
        // Written anew in each round, since a successful move has taken it away.
        WriteBytes(Path("from"), "new");
        if (c.targetExists)
            WriteBytes(Path("to"), "old");
        // Share mode 0 holds the target exclusively for the length of the move.
        HANDLE const held = c.targetHeld
                                ? CreateFileA(Path("to").c_str(), GENERIC_READ, 0, OPEN_EXISTING, 0)
                                : INVALID_HANDLE_VALUE;
        EXPECT_EQ(MoveFileExA(Path("from").c_str(), Path("to").c_str(), c.flags) != FALSE, c.moves);
        if (held != INVALID_HANDLE_VALUE)
            CloseHandle(held);
        if (c.moves) {
            EXPECT_FALSE(Exists(Path("from")));
            EXPECT_EQ(ReadBytes(Path("to")), "new");
        } else {
            EXPECT_EQ(ReadBytes(Path("from")), "new");
            // A refused move must neither create the target nor remove it, and the source keeps
            // its bytes.
            EXPECT_EQ(Exists(Path("to")), c.targetExists);
            if (c.targetExists) {
                EXPECT_EQ(ReadBytes(Path("to")), "old");
            }
        }
    }
    EXPECT_FALSE(MoveFileExA(Path("missing").c_str(), Path("to2").c_str(), 0));
    // The source may itself be open: the job renames the file it has just written.
    WriteBytes(Path("src"), "s");
    HANDLE const open = CreateFileA(Path("src").c_str(), GENERIC_READ, 0, OPEN_EXISTING, 0);
    // The handle shares nothing, yet the move succeeds: an open handle blocks a move only when it
    // is on the target.
    EXPECT_TRUE(MoveFileExA(Path("src").c_str(), Path("dst").c_str(), 0));
    CloseHandle(open);
}

TEST_F(FileIoTest, SameFileMeansSameDeviceAndInode) {
    WriteBytes(Path("a"), "x");
    WriteBytes(Path("b"), "x");
    // The hard link is a second name for one inode; the symbolic link has an inode of its own and
    // matches only because it is followed to "a".
    ASSERT_EQ(::link(Path("a").c_str(), Path("hard").c_str()), 0);
    ASSERT_EQ(::symlink(Path("a").c_str(), Path("soft").c_str()), 0);
    ::setenv("TANDRIX_DRIVES", ("E=" + dir_).c_str(), 1);
    EXPECT_TRUE(IsSameFile(Path("a").c_str(), Path("a").c_str()));
    EXPECT_TRUE(IsSameFile(Path("a").c_str(), Path("hard").c_str()));
    EXPECT_TRUE(IsSameFile(Path("soft").c_str(), Path("a").c_str()));
    EXPECT_TRUE(IsSameFile("E:\\a", Path("a").c_str()));
    EXPECT_TRUE(IsSameFile((dir_ + "/./a").c_str(), Path("a").c_str()));
    // The contents are equal, so a comparison by bytes would wrongly succeed.
    EXPECT_FALSE(IsSameFile(Path("a").c_str(), Path("b").c_str()));
    EXPECT_FALSE(IsSameFile(Path("a").c_str(), Path("missing").c_str()));
    // Even identical text is not enough: a missing file has no device or inode to compare, so the
    // answer is no.
    EXPECT_FALSE(IsSameFile(Path("missing").c_str(), Path("missing").c_str()));
}

TEST_F(FileIoTest, StaleAndInvalidHandlesFailInsteadOfCrashing) {
    HANDLE const file = CreateFileA(Path("f").c_str(), kReadWrite, 0, CREATE_ALWAYS, 0);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(file));
    // Covers a handle that was valid and is now closed, the failure value, and null. The cast
    // gives the list a single element type, without which it would not compile.
    for (HANDLE const h : {file, INVALID_HANDLE_VALUE, static_cast<HANDLE>(nullptr)}) {
        char byte = 0;
        // The 7 shows that a failed read sets the count to 0 even when the handle is bad.
        DWORD n = 7;
        // For the first handle this is a second close, which has to be refused like any other use
        // of it.
        EXPECT_FALSE(CloseHandle(h));
        EXPECT_FALSE(ReadFile(h, &byte, 1, &n));
        EXPECT_EQ(n, 0u);
        EXPECT_FALSE(WriteFile(h, &byte, 1, &n));
        EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
        EXPECT_EQ(GetFileSize(h, nullptr), INVALID_FILE_SIZE);
        EXPECT_FALSE(SetEndOfFile(h));
        EXPECT_FALSE(GetFileTime(h, nullptr, nullptr, nullptr));
        EXPECT_FALSE(FlushFileBuffers(h));
        // This call has no separate failure value; a bad handle gets the unknown type.
        EXPECT_EQ(GetFileType(h), FILE_TYPE_UNKNOWN);
    }
}

TEST_F(FileIoTest, FileTypeTellsRegularFilesFromDevices) {
    ASSERT_EQ(::symlink("/dev/zero", Path("zero-link").c_str()), 0);
    ::close(::creat(Path("plain").c_str(), 0600));
    ASSERT_EQ(::symlink(Path("plain").c_str(), Path("plain-link").c_str()), 0);
    struct Case {
        std::string path;
        DWORD type;
    };
    // The type is that of the opened file, so a link takes the type of its target: disk for
    // "plain-link", character device for "zero-link".
    const Case cases[] = {
        {Path("plain"), FILE_TYPE_DISK},
        {Path("plain-link"), FILE_TYPE_DISK},
        {"/dev/null", FILE_TYPE_CHAR},
        {Path("zero-link"), FILE_TYPE_CHAR},
    };
    for (const Case& c : cases) {
        HANDLE const file =
            CreateFileA(c.path.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << c.path;
        EXPECT_EQ(GetFileType(file), c.type) << c.path;
        CloseHandle(file);
    }
}

TEST_F(FileIoTest, HandlesOpenAndCloseSafelyFromManyThreads) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 200;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is copied into each thread because the loop goes on changing it; failures is shared
        // and therefore atomic.
        threads.emplace_back([&, t] {
            // Appended: "t" + std::to_string(t) draws a false -Wrestrict from GCC 12 here.
            std::string const path = Path(std::string("t").append(std::to_string(t)));
            for (int round = 0; round < kRounds; ++round) {
                // Share mode 0 makes this open depend on the close of the round before.
                // CREATE_ALWAYS empties the file, so digits of an earlier text cannot remain.
                HANDLE const file = CreateFileA(path.c_str(), kReadWrite, 0, CREATE_ALWAYS, 0);
                // Rounds stay below 1000, so no two threads share a text: thread 3 in round 17
                // writes "3017". A handle mixed up between threads would therefore show in the
                // bytes read back.
                std::string const text = std::to_string(t * 1000 + round);
                DWORD n = 0;
                char back[16] = {};
                // The chain stops at the first failure. The seek must come between write and read,
                // or the read would start at the end; its success value here is position 0, hence
                // the comparison.
                bool ok = file != INVALID_HANDLE_VALUE &&
                          WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &n) &&
                          SetFilePointer(file, 0, nullptr, FILE_BEGIN) == 0 &&
                          ReadFile(file, back, sizeof back, &n) && std::string(back, n) == text;
                // Closed whatever the steps before gave, so that one failure does not leave the
                // file held and fail the later rounds too.
                if (!CloseHandle(file))
                    ok = false;
                if (!ok)
                    ++failures;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace platform
