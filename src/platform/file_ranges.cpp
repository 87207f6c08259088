// Sizes, positions, holes and locks of files changed in place, over POSIX descriptors.
#include "platform/file_ranges.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/drives.h"
#include "platform/fault_injection_internal.h"
#include "platform/file_log_internal.h"
#include "platform/files_internal.h"
#include "platform/test_hooks.h"
#include "platform/test_switches.h"

namespace platform {
namespace {

// Tests switch the collapse off to walk the copy that other file systems get.
bool CollapseSwitchedOff() {
    return TestSwitchOn("TANDRIX_TEST_NO_COLLAPSE");
}

}  // namespace

SystemError CopyFileRange(File& source, std::uint64_t sourceAt, File& target,
                          std::uint64_t targetAt, std::uint64_t length, std::uint64_t* copied) {
    *copied = 0;
    // Test faults are consulted before the arguments are looked at, so an injected failure hits
    // even a call that would be refused anyway.
    if (const int error = faults::FileCall(); error != 0)
        return SystemError::Set(error);
    if (faults::ShouldFail(faults::Operation::Write))
        return SystemError::Set(EIO);
    if (!source.CanRead() || !target.CanWrite())
        return SystemError::Set(EBADF);
    // The fault switch may allow fewer bytes than asked. With length 100 and 60 allowed, the loop
    // copies 60 and ends without an error of its own, and the check after it turns the shortfall
    // into ENOSPC with *copied at 60.
    const std::uint64_t allowed = faults::AllowedWriteBytes(length);
    // The kernel advances these two positions itself on each call, and because they are passed by
    // address the descriptors' own file positions stay where they were.
    auto inAt = static_cast<off_t>(sourceAt);
    auto outAt = static_cast<off_t>(targetAt);
    std::uint64_t done = 0;
    SystemError error;
    while (done < allowed) {
        // One call is asked for at most 1 GiB, so 2.5 GiB goes as 1, 1 and 0.5 GiB. A call may
        // also copy less than its piece, and the next one carries on from the advanced positions.
        const std::size_t piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(allowed - done, 1u << 30));
        const ssize_t n =
            ::copy_file_range(source.Descriptor(), &inAt, target.Descriptor(), &outAt, piece, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Nothing copied and no error: the source ended early.
            error = n < 0 ? SystemError::Last() : SystemError::Set(EIO);
            break;
        }
        done += static_cast<std::uint64_t>(n);
    }
    // A partial copy is logged too, with the bytes that really arrived, because the target has
    // changed even when the call ends in an error.
    if (done > 0)
        file_log::Note(file_log::Kind::kWrite, target.Descriptor(), nullptr, nullptr, targetAt,
                       done, nullptr, source.Descriptor(), sourceAt);
    *copied = done;
    if (!error.failed() && done < length)
        error = SystemError::Set(ENOSPC);  // the fault switch's full disk
    return error;
}

SystemError CopyFileMode(const File& source, File& target) {
    if (const int error = faults::FileCall(); error != 0)
        return SystemError::Set(error);
    // The mask drops the file type bits of st_mode and keeps the permissions with set-user,
    // set-group and sticky: 0100640 becomes 0640.
    struct stat info {};
    if (::fstat(source.Descriptor(), &info) != 0 ||
        ::fchmod(target.Descriptor(), info.st_mode & 07777) != 0)
        return SystemError::Last();
    return {};
}

SystemError SetFileSize(File& file, std::uint64_t size) {
    if (const int error = faults::FileCall(); error != 0)
        return SystemError::Set(error);
    if (!file.CanWrite())
        return SystemError::Set(EBADF);
    int result = 0;
    do {
        result = ::ftruncate(file.Descriptor(), static_cast<off_t>(size));
    } while (result != 0 && errno == EINTR);
    if (result != 0)
        return SystemError::Last();
    // Logged only once the change has succeeded, with the new size in the length place and 0 as
    // the offset.
    file_log::Note(file_log::Kind::kSetSize, file.Descriptor(), nullptr, nullptr, 0, size);
    return {};
}

SystemError CollapseFileFront(File& file, std::uint64_t length) {
    if (const int error = faults::FileCall(); error != 0)
        return SystemError::Set(error);
    if (!file.CanWrite())
        return SystemError::Set(EBADF);
    // A length of 0 gets the same answer as a file system without collapsing, so a caller needs
    // just one fallback for both.
    if (length == 0 || CollapseSwitchedOff())
        return SystemError::Set(EOPNOTSUPP);
    // EOPNOTSUPP on file systems without it (tmpfs, vfat), EINVAL for a length that is not a
    // whole number of blocks or that reaches the end of the file.
    int result = 0;
    do {
        result =
            ::fallocate(file.Descriptor(), FALLOC_FL_COLLAPSE_RANGE, 0, static_cast<off_t>(length));
    } while (result != 0 && errno == EINTR);
    if (result != 0)
        return SystemError::Last();
    file_log::Note(file_log::Kind::kCollapse, file.Descriptor(), nullptr, nullptr, 0, length);
    return {};
}

// Judges by the type of the file system alone and tries nothing on the file, so CollapseFileFront
// can still refuse after a block size was given. A failed fstatfs gives 0 as well, which sends the
// caller to its copying way.
std::uint32_t CollapseBlockOf(const File& file) {
    struct statfs info {};
    if (CollapseSwitchedOff() || ::fstatfs(file.Descriptor(), &info) != 0)
        return 0;
    // The file systems whose fallocate collapses ranges.
    const bool collapses = info.f_type == EXT4_SUPER_MAGIC || info.f_type == XFS_SUPER_MAGIC ||
                           info.f_type == F2FS_SUPER_MAGIC;
    // f_bsize is a signed field, so a value that is not positive is turned away before the cast
    // could make a huge block of it.
    if (!collapses || info.f_bsize <= 0)
        return 0;
    return static_cast<std::uint32_t>(info.f_bsize);
}

std::uint64_t RoundedCutAbove(std::uint64_t normal) {
    const char* value = TestSwitch("TANDRIX_TEST_ROUNDED_CUT_ABOVE");
    // An empty value has to be caught here: strtoull would read it as 0 with the end at the
    // terminator, and the check below would accept that 0.
    if (value == nullptr || *value == '\0')
        return normal;
    char* end = nullptr;
    const unsigned long long size = std::strtoull(value, &end, 10);
    // The whole text must be digits to count: "4096" gives 4096, while "4k" stops at the k and
    // leaves normal in force.
    return *end == '\0' ? size : normal;
}

// Reads errno as it stands, so ask right after the failed call, before another call can overwrite
// it. The handle calls put their error there through Answer.
bool LastErrorWasNoSpace() {
    return errno == ENOSPC || errno == EDQUOT;
}

SystemError ZeroFileRange(File& file, std::uint64_t offset, std::uint64_t length) {
    if (const int error = faults::FileCall(); error != 0)
        return SystemError::Set(error);
    if (!file.CanWrite())
        return SystemError::Set(EBADF);
    // fallocate refuses a length of 0 with EINVAL, yet zeroing nothing is a success for the
    // caller.
    if (length == 0)
        return {};
    int result = 0;
    do {
        // Linux takes the punch flag only together with the keep-size flag, which also means that
        // a range reaching past the end does not lengthen the file.
        result = ::fallocate(file.Descriptor(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                             static_cast<off_t>(offset), static_cast<off_t>(length));
    } while (result != 0 && errno == EINTR);
    if (result != 0)
        return SystemError::Last();
    file_log::Note(file_log::Kind::kZero, file.Descriptor(), nullptr, nullptr, offset, length);
    return {};
}

// In a file of 12288 bytes with data only from 4096 to 8192, offset 0 answers [4096, 8192) and
// offset 8192 answers [12288, 12288). A caller walks the file by passing each end as the next
// offset until start equals the size.
Result<DataRun> NextFileData(const File& file, std::uint64_t offset) {
    if (const int error = faults::FileCall(); error != 0)
        return {{}, SystemError::Set(error)};
    const Result<std::uint64_t> size = file.Size();
    if (!size.ok())
        return {{}, size.error};
    if (offset >= size.value)
        return {{size.value, size.value}, {}};
    const off_t start = ::lseek(file.Descriptor(), static_cast<off_t>(offset), SEEK_DATA);
    if (start < 0) {
        // ENXIO means that no data follows the offset, so the rest is one hole up to the end.
        if (errno == ENXIO)
            return {{size.value, size.value}, {}};
        // No hole support: all of it is data.
        return {{offset, size.value}, {}};
    }
    // The end of a file counts as a hole, so a run without a real hole behind it ends at the size.
    // The min keeps the answer within the size read above if the file has grown since.
    const off_t end = ::lseek(file.Descriptor(), start, SEEK_HOLE);
    return {{static_cast<std::uint64_t>(start),
             end < 0 ? size.value : std::min(size.value, static_cast<std::uint64_t>(end))},
            {}};
}

Result<bool> FileHasHoles(const File& file) {
    const Result<std::uint64_t> size = file.Size();
    if (!size.ok())
        return {false, size.error};
    const Result<DataRun> data = NextFileData(file, 0);
    if (!data.ok())
        return {false, data.error};
    // The first run is enough to decide: a file has no hole exactly when that run covers it from 0
    // to its size. Data [0, 4096) in a file of 8192 bytes means a hole at the end. An empty file
    // has none.
    return {size.value != 0 && (data.value.start != 0 || data.value.end != size.value) &&
                !test_hooks::HoleCheckOff(),
            {}};
}

File::Opened OpenLockFile(std::string_view path, std::chrono::milliseconds wait, bool* busy) {
    *busy = false;
    if (const int error = faults::FileCall(); error != 0)
        return {File(), SystemError::Set(error)};
    if (faults::ShouldFail(faults::Operation::Create))
        return {File(), SystemError::Set(EIO)};
    if (path.empty())
        return {File(), SystemError::Set(ENOENT)};
    // The view need not end in a null character, so it is copied into a string before a C path is
    // made of it.
    const std::string hostPath = ResolvePath(std::string(path).c_str());
    int fd = -1;
    do {
        // O_NOFOLLOW refuses a symbolic link as the last part of the path. O_CLOEXEC keeps the
        // descriptor out of programs started later, which would otherwise go on holding the lock.
        fd = ::open(hostPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return {File(), SystemError::Last()};
    File file(fd, true, true);
    file_log::Note(file_log::Kind::kOpened, fd, hostPath.c_str());
    // The steady clock keeps the wait at its length when the system's time is set meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // The lock is tried before the deadline is looked at, so a wait of 0 still makes one attempt.
    // With 25 ms and a holder that stays, tries come at about 0, 10, 20 and 30 ms, and the last
    // one gives up.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) ||
            std::chrono::steady_clock::now() >= deadline) {
            // The error is kept before anything else can change errno. Only EWOULDBLOCK means
            // another holder; other failures leave *busy false.
            const SystemError error = SystemError::Last();
            *busy = error.number == EWOULDBLOCK;
            return {File(), error};
        }
        // Ten milliseconds. A signal that cuts the sleep short merely brings the next try forward.
        const timespec pause{0, 10 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
    return {std::move(file), {}};
}

std::string LastErrorText() {
    return std::strerror(errno);
}

BOOL FlushFolderOfFile(const char* path) {
    if (faults::FileCall() != 0)
        return FALSE;
    if (faults::ShouldFail(faults::Operation::Flush))
        return FALSE;
    if (path == nullptr || path[0] == '\0')
        return FALSE;
    return FlushFolderOf(ResolvePath(path)) ? TRUE : FALSE;
}

void MakeTemporaryName(const char* prefix, char* name, DWORD size) {
    static constexpr char kCharacters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t bits = 0;
    // GRND_NONBLOCK answers at once instead of waiting for the kernel's random pool early after
    // boot. The fallback puts the process id in the upper half and a per-process counter below it,
    // so successive calls start from different numbers.
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != sizeof bits)
        bits = (static_cast<std::uint64_t>(::getpid()) << 32) ^ counter.fetch_add(1);
    std::string text(prefix != nullptr ? prefix : "");
    // Ten base-36 digits are taken from the number, lowest first: 37 would give "bb" followed by
    // eight times "a".
    for (int i = 0; i < 10; ++i) {
        text += kCharacters[bits % 36];
        bits /= 36;
    }
    text += ".tmp";
    if (size == 0)
        return;
    // A name too long for the buffer is cut but still terminated. Prefix "log" makes 3 + 10 + 4 =
    // 17 characters, so size must be at least 18 to keep the ".tmp" ending.
    const std::size_t length = std::min<std::size_t>(text.size(), size - 1);
    std::memcpy(name, text.data(), length);
    name[length] = '\0';
}

}  // namespace platform
