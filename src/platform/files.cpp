// File services over POSIX descriptors.
//
// Share modes become advisory flock locks: share mode 0 takes an exclusive lock, any other
// share mode a shared one, and an open whose lock another handle blocks fails at once. flock
// locks belong to the open file description, so a second open in this process runs into the
// first just as an open in another process does.
#include "platform/files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/drives.h"
#include "platform/fault_injection_internal.h"
#include "platform/file_log_internal.h"
#include "platform/file_ranges.h"
#include "platform/files_internal.h"
#include "platform/kernel_object.h"

namespace platform {
namespace {

// Seconds between 1 January 1601 and 1 January 1970.
constexpr std::int64_t kEpochDifference = 11644473600;
constexpr std::int64_t kTicksPerSecond = 10000000;

FILETIME ToFileTime(std::int64_t seconds, std::int64_t nanoseconds) {
    std::int64_t ticks = (seconds + kEpochDifference) * kTicksPerSecond + nanoseconds / 100;
    if (ticks < 0)
        ticks = 0;
    auto const value = static_cast<std::uint64_t>(ticks);
    return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

timespec ToTimespec(FILETIME const& time) {
    auto const ticks = static_cast<std::int64_t>(
        (std::uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime) & INT64_MAX);
    timespec out{};
    out.tv_sec = static_cast<time_t>(ticks / kTicksPerSecond - kEpochDifference);
    out.tv_nsec = static_cast<long>(ticks % kTicksPerSecond * 100);
    return out;
}

std::shared_ptr<FileObject> LookUpFile(HANDLE file) {
    return LookUp<FileObject>(file);
}

// Tells the change recorder of count bytes just written at the file's position.
void NoteWritten(int fd, const char* bytes, DWORD count) {
    if constexpr (kTestSwitchesBuiltIn) {
        off_t const end = ::lseek(fd, 0, SEEK_CUR);
        if (count > 0 && end >= static_cast<off_t>(count))
            file_log::Note(file_log::Kind::kWrite, fd, nullptr, nullptr,
                           static_cast<std::uint64_t>(end) - count, count, bytes);
    }
}

// Reads up to toRead bytes from the file's position, or from offset when it is not negative
// (leaving the position alone); fewer only at the end of the file.
BOOL ReadInto(FileObject const& object, void* buffer, DWORD toRead, std::int64_t offset,
              DWORD* read) {
    auto* bytes = static_cast<char*>(buffer);
    DWORD done = 0;
    BOOL ok = TRUE;
    while (done < toRead) {
        ssize_t const n = offset < 0 ? ::read(object.fd, bytes + done, toRead - done)
                                     : ::pread(object.fd, bytes + done, toRead - done,
                                               static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = FALSE;
            break;
        }
        if (n == 0)
            break;  // end of file: the bytes so far, and success
        done += static_cast<DWORD>(n);
    }
    if (read != nullptr)
        *read = done;
    return ok;
}

int OpenFlags(DWORD access) {
    bool const read = (access & GENERIC_READ) != 0;
    bool const write = (access & GENERIC_WRITE) != 0;
    if (read && write)
        return O_RDWR;
    if (write)
        return O_WRONLY;
    return O_RDONLY;
}

// Tries the lock that stands for shareMode; answers whether it was granted.
bool TakeShareLock(int fd, DWORD shareMode) {
    int const kind = shareMode == 0 ? LOCK_EX : LOCK_SH;
    while (::flock(fd, kind | LOCK_NB) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

}  // namespace

bool HeldByAnotherHandle(std::string const& path) {
    int const fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    bool const held = !TakeShareLock(fd, 0);
    ::close(fd);
    return held;
}

namespace {

// The open flags and the truncation that a disposition asks for; false for an unknown one.
bool DispositionFlags(DWORD disposition, int* flags, bool* truncate) {
    switch (disposition) {
        case CREATE_NEW:
            *flags |= O_CREAT | O_EXCL;
            return true;
        case CREATE_ALWAYS:
            *flags |= O_CREAT;
            *truncate = true;
            return true;
        case OPEN_EXISTING:
            return true;
        case OPEN_ALWAYS:
            *flags |= O_CREAT;
            return true;
        case TRUNCATE_EXISTING:
            *truncate = true;
            return true;
        default:
            return false;
    }
}

// A new file asked to be read-only gets no write permission; the handle that creates it may
// still write.
mode_t NewFileMode(DWORD attributes) {
    mode_t mode = (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
    if ((attributes & FILE_ATTRIBUTE_OWNER_ONLY) != 0)
        mode &= 0600;
    return mode;
}

int OpenHostFile(std::string const& hostPath, int flags, mode_t mode) {
    int fd = -1;
    do {
        fd = ::open(hostPath.c_str(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Makes a just-opened descriptor the file the handle stands for: a file or a device, its
// blocking reads back, its share lock taken and, when asked, emptied. False when any of that
// fails; the caller closes fd then.
bool SettleOpenedFile(int fd, DWORD shareMode, bool truncate) {
    // Only files and devices are files here: a path from outside input (a container's key
    // path, a key ring on a medium) that names a pipe or a socket is a file that cannot be
    // opened.
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return false;
    // The reason LastErrorText gives for the refusal.
    if (S_ISDIR(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) {
        errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        return false;
    // The lock comes before the truncation, so a file another handle holds is never emptied.
    if (!TakeShareLock(fd, shareMode))
        return false;
    return !(truncate && S_ISREG(info.st_mode) && ::ftruncate(fd, 0) != 0);
}

}  // namespace

HANDLE CreateFileA(const char* path, DWORD access, DWORD shareMode, DWORD disposition,
                   DWORD attributes) {
    if (faults::FileCall() != 0)
        return INVALID_HANDLE_VALUE;
    if (faults::ShouldFail(faults::Operation::Create))
        return INVALID_HANDLE_VALUE;
    if (path == nullptr || path[0] == '\0')
        return INVALID_HANDLE_VALUE;
    // Unknown bits are refused rather than quietly dropped.
    if ((access & ~(GENERIC_READ | GENERIC_WRITE)) != 0 ||
        (shareMode & ~(FILE_SHARE_READ | FILE_SHARE_WRITE)) != 0)
        return INVALID_HANDLE_VALUE;
    bool const write = (access & GENERIC_WRITE) != 0;
    // Without O_NONBLOCK, opening a named pipe that has no writer would wait forever.
    int flags = OpenFlags(access) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    bool truncate = false;
    if (!DispositionFlags(disposition, &flags, &truncate))
        return INVALID_HANDLE_VALUE;
    // Emptying a file needs a handle that may write to it.
    if (truncate && !write)
        return INVALID_HANDLE_VALUE;
    if ((flags & O_CREAT) != 0)
        if (const int error = faults::NewFileFault(path); error != 0) {
            errno = error;
            return INVALID_HANDLE_VALUE;
        }

    std::string const hostPath = ResolvePath(path);
    int const fd = OpenHostFile(hostPath, flags, NewFileMode(attributes));
    if (fd < 0)
        return INVALID_HANDLE_VALUE;
    if (!SettleOpenedFile(fd, shareMode, truncate)) {
        ::close(fd);
        return INVALID_HANDLE_VALUE;
    }
    if (write || (flags & O_CREAT) != 0)
        file_log::Note(file_log::Kind::kOpened, fd, hostPath.c_str());
    if (truncate)
        file_log::Note(file_log::Kind::kSetSize, fd);
    return RegisterObject(std::make_shared<FileObject>(fd, (access & GENERIC_READ) != 0, write));
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read) {
    if (read != nullptr)
        *read = 0;
    if (faults::FileCall() != 0)
        return FALSE;
    if (faults::ShouldFail(faults::Operation::Read))
        return FALSE;
    std::shared_ptr<FileObject> const object = LookUpFile(file);
    if (object == nullptr || !object->canRead || (buffer == nullptr && toRead != 0))
        return FALSE;
    return ReadInto(*object, buffer, toRead, -1, read);
}

BOOL ReadFileAt(HANDLE file, std::uint64_t offset, void* buffer, DWORD toRead, DWORD* read) {
    if (read != nullptr)
        *read = 0;
    if (faults::FileCall() != 0)
        return FALSE;
    if (faults::ShouldFail(faults::Operation::Read))
        return FALSE;
    std::shared_ptr<FileObject> const object = LookUpFile(file);
    if (object == nullptr || !object->canRead || (buffer == nullptr && toRead != 0))
        return FALSE;
    return ReadInto(*object, buffer, toRead, static_cast<std::int64_t>(offset), read);
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, DWORD* written) {
    if (written != nullptr)
        *written = 0;
    if (faults::FileCall() != 0)
        return FALSE;
    if (faults::ShouldFail(faults::Operation::Write))
        return FALSE;
    std::shared_ptr<FileObject> const object = LookUpFile(file);
    if (object == nullptr || !object->canWrite || (buffer == nullptr && toWrite != 0))
        return FALSE;
    auto const allowed = static_cast<DWORD>(faults::AllowedWriteBytes(toWrite));
    auto const* bytes = static_cast<const char*>(buffer);
    DWORD done = 0;
    BOOL ok = allowed == toWrite ? TRUE : FALSE;
    while (done < allowed) {
        ssize_t const n = ::write(object->fd, bytes + done, allowed - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = FALSE;
            break;
        }
        done += static_cast<DWORD>(n);
    }
    NoteWritten(object->fd, bytes, done);
    if (written != nullptr)
        *written = done;
    return ok;
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method) {
    std::shared_ptr<FileObject> const object = LookUpFile(file);
    if (object == nullptr)
        return INVALID_SET_FILE_POINTER;
    std::int64_t offset = distance;
    if (distanceHigh != nullptr)
        offset = static_cast<std::int64_t>(
            static_cast<std::uint64_t>(static_cast<std::uint32_t>(*distanceHigh)) << 32 |
            static_cast<std::uint32_t>(distance));
    int whence = SEEK_SET;
    switch (method) {
        case FILE_BEGIN:
            whence = SEEK_SET;
            break;
        case FILE_CURRENT:
            whence = SEEK_CUR;
            break;
        case FILE_END:
            whence = SEEK_END;
            break;
        default:
            return INVALID_SET_FILE_POINTER;
    }
    off_t const current = ::lseek(object->fd, 0, SEEK_CUR);
    off_t const base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? current
                                            : ::lseek(object->fd, 0, SEEK_END);
    if (current < 0 || base < 0)
        return INVALID_SET_FILE_POINTER;
    std::int64_t const target = base + offset;
    // A position before the start, or one past 4 GiB that a caller without a high half could
    // not be told, is refused and the position stays where it was.
    if (target < 0 || (distanceHigh == nullptr && target > std::int64_t{0xFFFFFFFF})) {
        ::lseek(object->fd, current, SEEK_SET);
        return INVALID_SET_FILE_POINTER;
    }
    if (::lseek(object->fd, static_cast<off_t>(target), SEEK_SET) < 0) {
        ::lseek(object->fd, current, SEEK_SET);
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceHigh != nullptr)
        *distanceHigh = static_cast<LONG>(target >> 32);
    return static_cast<DWORD>(target);
}

BOOL SetEndOfFile(HANDLE file) {
    if (faults::FileCall() != 0)
        return FALSE;
    std::shared_ptr<FileObject> const object = LookUpFile(file);
    if (object == nullptr || !object->canWrite)
        return FALSE;
    off_t const position = ::lseek(object->fd, 0, SEEK_CUR);
    if (position < 0)
        return FALSE;
    if (::ftruncate(object->fd, position) != 0)
        return FALSE;
    file_log::Note(file_log::Kind::kSetSize, object->fd, nullptr, nullptr, 0,
                   static_cast<std::uint64_t>(position));
    return TRUE;
}

DWORD GetFileSize(HANDLE file, DWORD* sizeHigh) {
    std::shared_ptr<FileObject> const object = LookUpFile(file);
    struct stat info {};
    if (object == nullptr || ::fstat(object->fd, &info) != 0) {
        if (sizeHigh != nullptr)
            *sizeHigh = 0;
        return INVALID_FILE_SIZE;
    }
    auto const size = static_cast<std::uint64_t>(info.st_size);
    if (sizeHigh != nullptr)
        *sizeHigh = static_cast<DWORD>(size >> 32);
    return static_cast<DWORD>(size);
}

DWORD GetFileType(HANDLE file) {
    std::shared_ptr<FileObject> const object = LookUpFile(file);
    struct stat info {};
    if (object == nullptr || ::fstat(object->fd, &info) != 0)
        return FILE_TYPE_UNKNOWN;
    if (S_ISREG(info.st_mode))
        return FILE_TYPE_DISK;
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        return FILE_TYPE_CHAR;
    if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))
        return FILE_TYPE_PIPE;
    return FILE_TYPE_UNKNOWN;
}

BOOL GetFileTime(HANDLE file, FILETIME* created, FILETIME* accessed, FILETIME* written) {
    std::shared_ptr<FileObject> const object = LookUpFile(file);
    if (object == nullptr)
        return FALSE;
    struct statx info {};
    if (::statx(object->fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
        // Some container sandboxes refuse statx; fstat has every time but the birth time.
        struct stat basic {};
        if (::fstat(object->fd, &basic) != 0)
            return FALSE;
        if (created != nullptr)
            *created = ToFileTime(basic.st_mtim.tv_sec, basic.st_mtim.tv_nsec);
        if (accessed != nullptr)
            *accessed = ToFileTime(basic.st_atim.tv_sec, basic.st_atim.tv_nsec);
        if (written != nullptr)
            *written = ToFileTime(basic.st_mtim.tv_sec, basic.st_mtim.tv_nsec);
        return TRUE;
    }
    // File systems that keep no birth time give the last write time as the creation time.
    statx_timestamp const& birth =
        (info.stx_mask & STATX_BTIME) != 0 ? info.stx_btime : info.stx_mtime;
    if (created != nullptr)
        *created = ToFileTime(birth.tv_sec, birth.tv_nsec);
    if (accessed != nullptr)
        *accessed = ToFileTime(info.stx_atime.tv_sec, info.stx_atime.tv_nsec);
    if (written != nullptr)
        *written = ToFileTime(info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec);
    return TRUE;
}

BOOL SetFileTime(HANDLE file, const FILETIME* /*created*/, const FILETIME* accessed,
                 const FILETIME* written) {
    std::shared_ptr<FileObject> const object = LookUpFile(file);
    if (object == nullptr)
        return FALSE;
    // Linux offers no way to set a file's birth time, so a creation time is not applied.
    timespec times[2]{};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_nsec = UTIME_OMIT;
    if (accessed != nullptr)
        times[0] = ToTimespec(*accessed);
    if (written != nullptr)
        times[1] = ToTimespec(*written);
    return ::futimens(object->fd, times) == 0 ? TRUE : FALSE;
}

BOOL FlushFileBuffers(HANDLE file) {
    if (faults::FileCall() != 0)
        return FALSE;
    if (faults::ShouldFail(faults::Operation::Flush))
        return FALSE;
    std::shared_ptr<FileObject> const object = LookUpFile(file);
    if (object == nullptr)
        return FALSE;
    if (::fsync(object->fd) != 0)
        return FALSE;
    file_log::Note(file_log::Kind::kFlushFile, object->fd);
    return TRUE;
}

DWORD GetFileAttributesA(const char* path) {
    if (path == nullptr || path[0] == '\0')
        return INVALID_FILE_ATTRIBUTES;
    std::string const hostPath = ResolvePath(path);
    struct stat info {};
    if (faults::LookFault(path) != 0 || ::stat(hostPath.c_str(), &info) != 0)
        return INVALID_FILE_ATTRIBUTES;
    DWORD attributes = S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if ((info.st_mode & S_IWUSR) == 0)
        attributes |= FILE_ATTRIBUTE_READONLY;
    // A leading dot is what hides a file on Linux.
    std::string name = hostPath;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    name = name.substr(name.find_last_of('/') + 1);
    if (name.size() > 1 && name[0] == '.' && name != "..")
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    return attributes;
}

BOOL CreateDirectoryA(const char* path) {
    if (faults::FileCall() != 0)
        return FALSE;
    if (path == nullptr || path[0] == '\0')
        return FALSE;
    std::string const hostPath = ResolvePath(path);
    if (::mkdir(hostPath.c_str(), 0777) != 0)
        return FALSE;
    file_log::Note(file_log::Kind::kMakeFolder, -1, hostPath.c_str());
    return TRUE;
}

BOOL DeleteFileA(const char* path) {
    if (faults::FileCall() != 0)
        return FALSE;
    if (path == nullptr || path[0] == '\0')
        return FALSE;
    std::string const hostPath = ResolvePath(path);
    struct stat info {};
    if (::lstat(hostPath.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return FALSE;
    // A file that another handle holds is not taken away from it.
    if (S_ISREG(info.st_mode) && HeldByAnotherHandle(hostPath))
        return FALSE;
    if (::unlink(hostPath.c_str()) != 0)
        return FALSE;
    file_log::Note(file_log::Kind::kUnlink, -1, hostPath.c_str());
    return TRUE;
}

std::string FolderOfHostPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool FlushFolderOf(const std::string& path) {
    const std::string folder = FolderOfHostPath(path);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool flushed = ::fsync(fd) == 0;
    ::close(fd);
    if (flushed)
        file_log::Note(file_log::Kind::kFlushFolder, -1, folder.c_str());
    return flushed;
}

namespace {

void NoteRenamed(const std::string& source, const std::string& target) {
    file_log::Note(file_log::Kind::kRename, -1, source.c_str(), target.c_str());
}

bool RenameReplacing(const std::string& source, const std::string& target) {
    if (::rename(source.c_str(), target.c_str()) != 0)
        return false;
    NoteRenamed(source, target);
    return true;
}

bool Rename(const std::string& source, const std::string& target, DWORD flags) {
    if ((flags & MOVEFILE_REPLACE_EXISTING) == 0) {
        if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) ==
            0) {
            NoteRenamed(source, target);
            return true;
        }
        if (errno != EINVAL && errno != ENOSYS)
            return false;
        // The file system cannot rename without replacing: a second name, which is never
        // made over an existing one, then the first removed (or the second again, so that
        // the file never ends with both).
        if (::link(source.c_str(), target.c_str()) == 0) {
            file_log::Note(file_log::Kind::kLink, -1, source.c_str(), target.c_str());
            if (::unlink(source.c_str()) == 0) {
                file_log::Note(file_log::Kind::kUnlink, -1, source.c_str());
                return true;
            }
            if (::unlink(target.c_str()) == 0)
                file_log::Note(file_log::Kind::kUnlink, -1, target.c_str());
            return false;
        }
        if (errno == EEXIST)
            return false;
        // Nor make a second name (vfat): check first, then rename.
        struct stat info {};
        if (::lstat(target.c_str(), &info) == 0 || errno != ENOENT)
            return false;
        return RenameReplacing(source, target);
    }
    // A file that another handle holds is not replaced under it.
    struct stat info {};
    if (::lstat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode) && HeldByAnotherHandle(target))
        return false;
    return RenameReplacing(source, target);
}

}  // namespace

BOOL MoveFileExA(const char* from, const char* to, DWORD flags) {
    if (faults::FileCall() != 0)
        return FALSE;
    if (faults::ShouldFail(faults::Operation::Rename))
        return FALSE;
    if (from == nullptr || to == nullptr || from[0] == '\0' || to[0] == '\0')
        return FALSE;
    if ((flags & ~(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) != 0)
        return FALSE;
    std::string const source = ResolvePath(from);
    std::string const target = ResolvePath(to);
    if (!Rename(source, target, flags))
        return FALSE;
    if ((flags & MOVEFILE_WRITE_THROUGH) != 0 && !FlushFolderOf(target))
        return FALSE;
    return TRUE;
}

BOOL CloseHandle(HANDLE object) {
    return UnregisterObject(object) ? TRUE : FALSE;
}

BOOL IsSameFile(const char* pathA, const char* pathB) {
    if (pathA == nullptr || pathB == nullptr)
        return FALSE;
    struct stat a {};
    struct stat b {};
    if (::stat(ResolvePath(pathA).c_str(), &a) != 0 || ::stat(ResolvePath(pathB).c_str(), &b) != 0)
        return FALSE;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino ? TRUE : FALSE;
}

}  // namespace platform
