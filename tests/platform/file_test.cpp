// File: what each failure answers as the system's reason, 64-bit sizes and positions, the
// fault switch reaching it, and the handle calls keeping the reason for their callers.
#include "platform/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fault_injection.h"
#include "platform/files.h"
#include "platform_fixture.h"

namespace platform {
namespace {

using FileTest = tandrix::test::PlatformTest;

// Drives File directly and checks each result by its error number, its reason text or the bytes on
// disk, then shows that CreateFileA and ReadFile pass the same reasons on through errno. Failures
// come from real causes, such as a missing path, a full device or a held lock, and in the last
// test also from the fault switch, whose counts make the order of calls matter. Text gives those
// tests a view of a string's bytes without owning them, so the string must live until the call
// using it ends; a temporary in the same expression does.
std::span<const std::byte> Text(const std::string& text) {
    return BytesOf(text.data(), text.size());
}

TEST_F(FileTest, EachFailureCarriesTheSystemsReason) {
    WriteInFolder("kept.txt", "kept");
    ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
    struct OpenCase {
        const char* name;
        std::string path;
        FileAccess access;
        FileDisposition disposition;
        int number;
        const char* reason;
    };
    // Two rows need a check beyond a plain open: the system lets a folder be opened for reading,
    // and a blocking read open of a pipe would wait for a writer. Here both must fail at once,
    // with EISDIR and EINVAL.
    const std::vector<OpenCase> cases = {
        {"missing file", Path("nope.bin"), FileAccess::kRead, FileDisposition::kOpenExisting,
         ENOENT, "No such file or directory"},
        {"missing folder", Path("no/such.bin"), FileAccess::kWrite, FileDisposition::kCreateNew,
         ENOENT, "No such file or directory"},
        {"a folder", dir_, FileAccess::kRead, FileDisposition::kOpenExisting, EISDIR,
         "Is a directory"},
        {"an existing file made new", Path("kept.txt"), FileAccess::kWrite,
         FileDisposition::kCreateNew, EEXIST, "File exists"},
        {"a pipe", Path("pipe"), FileAccess::kRead, FileDisposition::kOpenExisting, EINVAL,
         "Invalid argument"},
        {"emptied without writing", Path("kept.txt"), FileAccess::kRead,
         FileDisposition::kTruncateExisting, EINVAL, "Invalid argument"},
        {"an empty path", "", FileAccess::kRead, FileDisposition::kOpenExisting, ENOENT,
         "No such file or directory"},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        const File::Opened opened =
            File::Open(c.path, c.access, FileSharing::kReadWrite, c.disposition);
        EXPECT_FALSE(opened.ok());
        // A failed open must say so in both halves of the result: an error is set and the file
        // holds nothing open.
        EXPECT_FALSE(opened.file.IsOpen());
        EXPECT_EQ(opened.error.number, c.number);
        EXPECT_EQ(opened.error.Reason(), c.reason);
    }
    // Neither the refused CreateNew nor the refused truncation may have touched the file.
    EXPECT_EQ(ReadBytes(Path("kept.txt")), "kept");
}

TEST_F(FileTest, AFullDiskAndAWrongDirectionAreToldApart) {
    // On Linux this device opens normally and fails every write with ENOSPC, so a full disk can be
    // had without filling one.
    File::Opened full = File::Open("/dev/full", FileAccess::kWrite, FileSharing::kReadWrite,
                                   FileDisposition::kOpenExisting);
    ASSERT_TRUE(full.ok()) << full.error.Reason();
    const Transfer written = full.file.Write(Text("data"));
    EXPECT_EQ(written.bytes, 0u);
    EXPECT_EQ(written.error.Reason(), "No space left on device");
    EXPECT_TRUE(written.error.IsNoSpace());

    WriteInFolder("only.txt", "only");
    File::Opened reading = File::Open(Path("only.txt"), FileAccess::kRead, FileSharing::kRead,
                                      FileDisposition::kOpenExisting);
    ASSERT_TRUE(reading.ok());
    EXPECT_EQ(reading.file.Write(Text("x")).error.number, EBADF);
    std::byte byte{};
    // A default File has nothing open and answers with the same EBADF as a write to a file opened
    // for reading.
    EXPECT_EQ(File().Read({&byte, 1}).error.number, EBADF);
    EXPECT_EQ(ReadBytes(Path("only.txt")), "only");
}

TEST_F(FileTest, SizesAndPositionsPastFourGibibytes) {
    File::Opened opened = File::Open(Path("sparse.bin"), FileAccess::kReadWrite,
                                     FileSharing::kExclusive, FileDisposition::kCreateNew);
    ASSERT_TRUE(opened.ok());
    File& file = opened.file;
    // This is 5368709127, which does not fit in 32 bits: cut down to them it would be 1073741831,
    // and the size check below would fail. The file is sparse, so the gap before the text need not
    // take up disk space.
    constexpr std::uint64_t kFar = (std::uint64_t{5} << 30) + 7;
    ASSERT_TRUE(file.WriteAt(kFar, Text("far")).ok());
    EXPECT_EQ(file.Size().value, kFar + 3);
    EXPECT_EQ(file.Position().value, 0u);  // a positional write leaves the position

    // Starts one byte into "far", so the two bytes read are "ar" and the position ends at the
    // file's end, kFar + 3.
    ASSERT_FALSE(file.SeekTo(kFar + 1).failed());
    std::string two(2, '\0');
    const Transfer read = file.Read(BytesOf(two.data(), two.size()));
    EXPECT_TRUE(read.ok());
    EXPECT_EQ(two, "ar");
    EXPECT_EQ(file.Position().value, kFar + 3);

    std::string beyond(4, 'x');
    // Only the 'r' lies at or after kFar + 2, so one byte of the four asked for arrives.
    const Transfer atEnd = file.ReadAt(kFar + 2, BytesOf(beyond.data(), beyond.size()));
    EXPECT_TRUE(atEnd.ok());  // fewer bytes at the end, and no error
    EXPECT_EQ(atEnd.bytes, 1u);

    // Offsets the system cannot take are refused, never taken as the position.
    ASSERT_FALSE(file.SeekTo(2).failed());
    // 2^63 is one more than the largest signed 64-bit offset and would turn negative if converted.
    // The position was set to 2 beforehand, so it differs from the offset asked for.
    EXPECT_EQ(file.WriteAt(std::uint64_t{1} << 63, Text("ZZ")).error.number, EINVAL);
    EXPECT_EQ(file.ReadAt(std::uint64_t{1} << 63, BytesOf(two.data(), two.size())).error.number,
              EINVAL);
    EXPECT_EQ(file.Size().value, kFar + 3);

    ASSERT_FALSE(file.SeekTo(kFar).failed());
    // Cuts the file at the current position, kFar, which drops the three bytes of "far".
    ASSERT_FALSE(file.EndHere().failed());
    EXPECT_EQ(file.Size().value, kFar);
    EXPECT_FALSE(file.Flush().failed());
    EXPECT_EQ(file.Kind(), FileKind::kRegular);
}

TEST_F(FileTest, TimesGoBackAsTheyWereSet) {
    File::Opened opened = File::Open(Path("dated.txt"), FileAccess::kWrite, FileSharing::kExclusive,
                                     FileDisposition::kCreateNew);
    ASSERT_TRUE(opened.ok());
    // The two times differ in both parts, so swapping them or losing the smaller part would show.
    const FileTime accessed{1'000'000'000, 250'000'000};
    const FileTime written{1'200'000'000, 500'000'000};
    ASSERT_FALSE(opened.file.SetTimes(&accessed, &written).failed());
    const Result<FileTimes> times = opened.file.Times();
    ASSERT_TRUE(times.ok());
    EXPECT_EQ(times.value.accessed, accessed);
    EXPECT_EQ(times.value.written, written);
}

TEST_F(FileTest, AnExclusiveFileKeepsOtherOpensOutUntilItCloses) {
    File::Opened first = File::Open(Path("held.txt"), FileAccess::kWrite, FileSharing::kExclusive,
                                    FileDisposition::kCreateNew);
    ASSERT_TRUE(first.ok());
    // The second open is willing to share everything and is still refused: the exclusive hold of
    // the first decides.
    const File::Opened second = File::Open(Path("held.txt"), FileAccess::kRead,
                                           FileSharing::kReadWrite, FileDisposition::kOpenExisting);
    EXPECT_EQ(second.error.number, EWOULDBLOCK);

    File moved = std::move(first.file);
    EXPECT_FALSE(first.file.IsOpen());  // NOLINT: a moved-from file is closed
    // The move handed over the open file, so closing the new owner must be enough to let the next
    // open in.
    EXPECT_FALSE(moved.Close().failed());
    EXPECT_FALSE(moved.IsOpen());
    EXPECT_TRUE(File::Open(Path("held.txt"), FileAccess::kRead, FileSharing::kReadWrite,
                           FileDisposition::kOpenExisting)
                    .ok());
}

TEST_F(FileTest, TheFaultSwitchReachesFilesAndTheHandleCallsKeepTheReason) {
    WriteInFolder("data.txt", "data");
    File::Opened opened = File::Open(Path("data.txt"), FileAccess::kReadWrite,
                                     FileSharing::kExclusive, FileDisposition::kOpenExisting);
    ASSERT_TRUE(opened.ok());
    std::string bytes(4, '\0');

    // Counts from the next call, so the write right below fails. None of "more" reaches the file,
    // as the contents read after the reset show.
    faults::FailFileCall(1, ENOSPC);
    EXPECT_EQ(opened.file.Write(Text("more")).error.number, ENOSPC);
    faults::FailNth(faults::Operation::Read, 1);
    EXPECT_EQ(opened.file.Read(BytesOf(bytes.data(), bytes.size())).error.number, EIO);
    // Lets two bytes through and then reports no space: "DA" replaces "da", the rest stays, and
    // the file reads "DAta". The bytes already written are reported along with the error.
    faults::FailWriteAfterBytes(2);
    const Transfer cut = opened.file.WriteAt(0, Text("DATA"));
    EXPECT_EQ(cut.bytes, 2u);
    EXPECT_TRUE(cut.error.IsNoSpace());
    // Clears the faults and the call count, so the total checked at the end starts here.
    faults::Reset();
    EXPECT_EQ(ReadBytes(Path("data.txt")), "DAta");

    // The handle calls are made of files: the same switch, and the reason left in errno.
    HANDLE const handle = CreateFileA(Path("data.txt").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(handle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(errno, EWOULDBLOCK);
    // The exclusive hold refused the open above and must go before the next one can succeed.
    opened.file.Close();
    // The count runs from this line: the open is call 1 and passes, the read is call 2 and fails.
    // The total in FileCalls goes on from the reset and so includes the refused open too.
    faults::FailFileCall(2, EIO);
    HANDLE const reader = CreateFileA(Path("data.txt").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    DWORD read = 0;
    // Zeroed so that the EIO found afterwards can only have been set by the read.
    errno = 0;
    EXPECT_EQ(::platform::ReadFile(reader, bytes.data(), 4, &read), FALSE);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(faults::FileCalls(), 3u);  // both opens and the read
    CloseHandle(reader);
}

}  // namespace
}  // namespace platform
