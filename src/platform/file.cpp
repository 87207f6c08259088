// Files over POSIX descriptors.
//
// Sharing becomes advisory flock locks: kExclusive takes an exclusive lock, any other sharing
// a shared one, and an open whose lock another open blocks fails at once (EWOULDBLOCK). flock
// locks belong to the open file description, so a second open in this process runs into the
// first just as an open in another process does.
#include "platform/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/drives.h"
#include "platform/fault_injection_internal.h"
#include "platform/file_log_internal.h"
#include "platform/test_switches.h"

namespace platform {
namespace {

int OpenFlags(FileAccess access) {
    switch (access) {
        case FileAccess::kQuery:
        case FileAccess::kRead:
            return O_RDONLY;
        case FileAccess::kWrite:
            return O_WRONLY;
        case FileAccess::kReadWrite:
            return O_RDWR;
    }
    return O_RDONLY;
}

// The open flags and the truncation that a disposition asks for.
int DispositionFlags(FileDisposition disposition, bool* truncate) {
    *truncate = disposition == FileDisposition::kCreateAlways ||
                disposition == FileDisposition::kTruncateExisting;
    switch (disposition) {
        case FileDisposition::kCreateNew:
            return O_CREAT | O_EXCL;
        case FileDisposition::kCreateAlways:
        case FileDisposition::kOpenAlways:
            return O_CREAT;
        case FileDisposition::kOpenExisting:
        case FileDisposition::kTruncateExisting:
            return 0;
    }
    return 0;
}

mode_t ModeOfNewFile(NewFileMode mode) {
    switch (mode) {
        case NewFileMode::kOrdinary:
            return 0666;
        case NewFileMode::kReadOnly:
            return 0444;
        case NewFileMode::kOwnerOnly:
            return 0600;
        case NewFileMode::kOwnerReadOnly:
            return 0400;
    }
    return 0666;
}

// Tries the lock that stands for sharing; 0 when it was granted.
int TakeShareLock(int fd, FileSharing sharing) {
    const int kind = sharing == FileSharing::kExclusive ? LOCK_EX : LOCK_SH;
    while (::flock(fd, kind | LOCK_NB) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

int OpenHostFile(const std::string& hostPath, int flags, mode_t mode) {
    int fd = -1;
    do {
        fd = ::open(hostPath.c_str(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Makes a just-opened descriptor a file of this layer: a file or a device, its blocking reads
// back, its share lock taken and, when asked, emptied. The error number when any of that
// fails; the caller closes fd then.
int SettleOpenedFile(int fd, FileSharing sharing, bool truncate) {
    // Only files and devices are files here: a path from outside input (a container's key
    // path, a key ring on a medium) that names a pipe or a socket is a file that cannot be
    // opened.
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return errno;
    if (S_ISDIR(info.st_mode))
        return EISDIR;
    if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))
        return EINVAL;
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        return errno;
    // The lock comes before the truncation, so a file another open holds is never emptied.
    if (const int error = TakeShareLock(fd, sharing); error != 0)
        return error;
    if (truncate && S_ISREG(info.st_mode) && ::ftruncate(fd, 0) != 0)
        return errno;
    return 0;
}

// Tells the change recorder of count bytes just written at the file's position.
void NoteWritten(int fd, const std::byte* bytes, std::size_t count) {
    if constexpr (kTestSwitchesBuiltIn) {
        const off_t end = ::lseek(fd, 0, SEEK_CUR);
        if (count > 0 && end >= static_cast<off_t>(count))
            file_log::Note(file_log::Kind::kWrite, fd, nullptr, nullptr,
                           static_cast<std::uint64_t>(end) - count, count,
                           reinterpret_cast<const char*>(bytes));
    }
}

// Reads into all of into from the position, or from offset when it is not negative (the
// position left alone); fewer only at the end of the file.
Transfer ReadFrom(int fd, std::int64_t offset, std::span<std::byte> into) {
    Transfer transfer;
    while (transfer.bytes < into.size()) {
        std::byte* const at = into.data() + transfer.bytes;
        const std::size_t left = into.size() - transfer.bytes;
        const ssize_t n =
            offset < 0 ? ::read(fd, at, left)
                       : ::pread(fd, at, left,
                                 static_cast<off_t>(offset) + static_cast<off_t>(transfer.bytes));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            transfer.error = SystemError::Last();
            break;
        }
        if (n == 0)
            break;  // end of file: the bytes so far, and success
        transfer.bytes += static_cast<std::size_t>(n);
    }
    return transfer;
}

// Writes bytes at the position, or at offset when it is not negative, as far as the fault
// switch's byte limit allows: a write beyond it fails as on a full disk.
Transfer WriteTo(int fd, std::int64_t offset, std::span<const std::byte> bytes) {
    const auto allowed = static_cast<std::size_t>(faults::AllowedWriteBytes(bytes.size()));
    Transfer transfer;
    while (transfer.bytes < allowed) {
        const std::byte* const at = bytes.data() + transfer.bytes;
        const std::size_t left = allowed - transfer.bytes;
        const ssize_t n =
            offset < 0 ? ::write(fd, at, left)
                       : ::pwrite(fd, at, left,
                                  static_cast<off_t>(offset) + static_cast<off_t>(transfer.bytes));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that moves nothing without an error has no room left.
            transfer.error = n < 0 ? SystemError::Last() : SystemError::Set(ENOSPC);
            return transfer;
        }
        transfer.bytes += static_cast<std::size_t>(n);
    }
    if (allowed < bytes.size())
        transfer.error = SystemError::Set(ENOSPC);
    return transfer;
}

// What a read or write answers before it begins: the fault switch's armed failure, or a
// file that cannot do it.
SystemError RefusedTransfer(faults::Operation operation, bool allowed) {
    if (const int error = faults::FileCall(); error != 0)
        return SystemError::Set(error);
    if (faults::ShouldFail(operation))
        return SystemError::Set(EIO);
    return allowed ? SystemError{} : SystemError::Set(EBADF);
}

FileTime TimeOf(std::int64_t seconds, std::int64_t nanoseconds) {
    return FileTime{seconds, nanoseconds};
}

timespec TimespecOf(const FileTime& time) {
    timespec out{};
    out.tv_sec = static_cast<time_t>(time.seconds);
    out.tv_nsec = static_cast<long>(time.nanoseconds);
    return out;
}

}  // namespace

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      canRead_(std::exchange(other.canRead_, false)),
      canWrite_(std::exchange(other.canWrite_, false)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
        canRead_ = std::exchange(other.canRead_, false);
        canWrite_ = std::exchange(other.canWrite_, false);
    }
    return *this;
}

File::~File() {
    Close();
}

File::Opened File::Open(std::string_view path, FileAccess access, FileSharing sharing,
                        FileDisposition disposition, NewFileMode mode) {
    if (const int error = faults::FileCall(); error != 0)
        return {File(), SystemError::Set(error)};
    if (faults::ShouldFail(faults::Operation::Create))
        return {File(), SystemError::Set(EIO)};
    if (path.empty())
        return {File(), SystemError::Set(ENOENT)};
    const std::string given(path);
    const bool read = access == FileAccess::kRead || access == FileAccess::kReadWrite;
    const bool write = access == FileAccess::kWrite || access == FileAccess::kReadWrite;
    bool truncate = false;
    // Without O_NONBLOCK, opening a named pipe that has no writer would wait forever.
    const int flags = OpenFlags(access) | DispositionFlags(disposition, &truncate) | O_CLOEXEC |
                      O_NOCTTY | O_NONBLOCK;
    // Emptying a file needs an open that may write to it.
    if (truncate && !write)
        return {File(), SystemError::Set(EINVAL)};
    if ((flags & O_CREAT) != 0)
        if (const int error = faults::NewFileFault(given.c_str()); error != 0)
            return {File(), SystemError::Set(error)};

    const std::string hostPath = ResolvePath(given.c_str());
    const int fd = OpenHostFile(hostPath, flags, ModeOfNewFile(mode));
    if (fd < 0)
        return {File(), SystemError::Last()};
    if (const int error = SettleOpenedFile(fd, sharing, truncate); error != 0) {
        ::close(fd);
        return {File(), SystemError::Set(error)};
    }
    if (write || (flags & O_CREAT) != 0)
        file_log::Note(file_log::Kind::kOpened, fd, hostPath.c_str());
    if (truncate)
        file_log::Note(file_log::Kind::kSetSize, fd);
    return {File(fd, read, write), SystemError{}};
}

File::Opened File::OpenToRead(std::string_view path, FileSharing sharing) {
    return Open(path, FileAccess::kRead, sharing, FileDisposition::kOpenExisting);
}

Transfer File::Read(std::span<std::byte> into) {
    if (const SystemError refused = RefusedTransfer(faults::Operation::Read, IsOpen() && canRead_))
        return {0, refused};
    return ReadFrom(fd_, -1, into);
}

Transfer File::ReadAt(std::uint64_t offset, std::span<std::byte> into) {
    if (const SystemError refused = RefusedTransfer(faults::Operation::Read, IsOpen() && canRead_))
        return {0, refused};
    if (offset > static_cast<std::uint64_t>(INT64_MAX))
        return {0, SystemError::Set(EINVAL)};
    return ReadFrom(fd_, static_cast<std::int64_t>(offset), into);
}

Transfer File::Write(std::span<const std::byte> bytes) {
    if (const SystemError refused =
            RefusedTransfer(faults::Operation::Write, IsOpen() && canWrite_))
        return {0, refused};
    const Transfer transfer = WriteTo(fd_, -1, bytes);
    NoteWritten(fd_, bytes.data(), transfer.bytes);
    return transfer;
}

Transfer File::WriteAt(std::uint64_t offset, std::span<const std::byte> bytes) {
    if (const SystemError refused =
            RefusedTransfer(faults::Operation::Write, IsOpen() && canWrite_))
        return {0, refused};
    // Beyond the largest offset the system takes (a negative one would mean the position).
    if (offset > static_cast<std::uint64_t>(INT64_MAX))
        return {0, SystemError::Set(EINVAL)};
    const Transfer transfer = WriteTo(fd_, static_cast<std::int64_t>(offset), bytes);
    if (transfer.bytes > 0)
        file_log::Note(file_log::Kind::kWrite, fd_, nullptr, nullptr, offset, transfer.bytes,
                       reinterpret_cast<const char*>(bytes.data()));
    return transfer;
}

Result<std::uint64_t> File::Size() const {
    struct stat info {};
    if (::fstat(fd_, &info) != 0)
        return {0, SystemError::Last()};
    return {static_cast<std::uint64_t>(info.st_size), {}};
}

Result<std::uint64_t> File::Position() const {
    const off_t position = ::lseek(fd_, 0, SEEK_CUR);
    if (position < 0)
        return {0, SystemError::Last()};
    return {static_cast<std::uint64_t>(position), {}};
}

SystemError File::SeekTo(std::uint64_t position) {
    if (position > static_cast<std::uint64_t>(INT64_MAX))
        return SystemError::Set(EINVAL);
    if (::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0)
        return SystemError::Last();
    return {};
}

SystemError File::EndHere() {
    if (const int error = faults::FileCall(); error != 0)
        return SystemError::Set(error);
    if (!IsOpen() || !canWrite_)
        return SystemError::Set(EBADF);
    const off_t position = ::lseek(fd_, 0, SEEK_CUR);
    if (position < 0 || ::ftruncate(fd_, position) != 0)
        return SystemError::Last();
    file_log::Note(file_log::Kind::kSetSize, fd_, nullptr, nullptr, 0,
                   static_cast<std::uint64_t>(position));
    return {};
}

SystemError File::Flush() {
    if (const int error = faults::FileCall(); error != 0)
        return SystemError::Set(error);
    if (faults::ShouldFail(faults::Operation::Flush))
        return SystemError::Set(EIO);
    if (::fsync(fd_) != 0)
        return SystemError::Last();
    file_log::Note(file_log::Kind::kFlushFile, fd_);
    return {};
}

FileKind File::Kind() const {
    struct stat info {};
    if (::fstat(fd_, &info) != 0)
        return FileKind::kUnknown;
    if (S_ISREG(info.st_mode))
        return FileKind::kRegular;
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        return FileKind::kDevice;
    if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))
        return FileKind::kPipe;
    return FileKind::kUnknown;
}

Result<FileTimes> File::Times() const {
    struct statx info {};
    if (::statx(fd_, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
        // Some container sandboxes refuse statx; fstat has every time but the birth time.
        struct stat basic {};
        if (::fstat(fd_, &basic) != 0)
            return {{}, SystemError::Last()};
        const FileTime written = TimeOf(basic.st_mtim.tv_sec, basic.st_mtim.tv_nsec);
        return {{written, TimeOf(basic.st_atim.tv_sec, basic.st_atim.tv_nsec), written}, {}};
    }
    // File systems that keep no birth time give the last write time as the creation time.
    const statx_timestamp& birth =
        (info.stx_mask & STATX_BTIME) != 0 ? info.stx_btime : info.stx_mtime;
    return {
        {TimeOf(birth.tv_sec, birth.tv_nsec), TimeOf(info.stx_atime.tv_sec, info.stx_atime.tv_nsec),
         TimeOf(info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec)},
        {}};
}

SystemError File::SetTimes(const FileTime* accessed, const FileTime* written) {
    timespec times[2]{};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_nsec = UTIME_OMIT;
    if (accessed != nullptr)
        times[0] = TimespecOf(*accessed);
    if (written != nullptr)
        times[1] = TimespecOf(*written);
    if (::futimens(fd_, times) != 0)
        return SystemError::Last();
    return {};
}

SystemError File::Close() {
    if (fd_ < 0)
        return {};
    const int fd = std::exchange(fd_, -1);
    canRead_ = canWrite_ = false;
    // The descriptor is gone even when close fails (EINTR included), so it is never retried.
    if (::close(fd) != 0)
        return SystemError::Last();
    return {};
}

}  // namespace platform
