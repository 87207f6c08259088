// The file handle calls over the files of file.h, and the calls on paths.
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
#include "platform/file.h"
#include "platform/file_log_internal.h"
#include "platform/file_ranges.h"
#include "platform/files_internal.h"
#include "platform/kernel_object.h"

namespace platform {
namespace {

// Seconds between 1 January 1601 and 1 January 1970.
constexpr std::int64_t kEpochDifference = 11644473600;
// FILETIME counts in ticks of 100 nanoseconds.
constexpr std::int64_t kTicksPerSecond = 10000000;

// Null when the handle stands for no open file. The shared pointer keeps the object alive until
// the calling function is done with it, even if another thread closes the handle meanwhile.
std::shared_ptr<FileObject> LookUpFile(HANDLE file) {
    return LookUp<FileObject>(file);
}

// An access of 0 is valid and opens for queries only. A bit other than the two generic ones makes
// the call fail, and *out is then left as it was.
bool AccessOf(DWORD access, FileAccess* out) {
    if ((access & ~(GENERIC_READ | GENERIC_WRITE)) != 0)
        return false;
    const bool read = (access & GENERIC_READ) != 0;
    const bool write = (access & GENERIC_WRITE) != 0;
    *out = read && write ? FileAccess::kReadWrite
           : write       ? FileAccess::kWrite
           : read        ? FileAccess::kRead
                         : FileAccess::kQuery;
    return true;
}

// The whole value is matched rather than single bits, so a share mode with a further bit set falls
// to the default and is refused.
bool SharingOf(DWORD shareMode, FileSharing* out) {
    switch (shareMode) {
        case 0:
            *out = FileSharing::kExclusive;
            return true;
        case FILE_SHARE_READ:
            *out = FileSharing::kRead;
            return true;
        case FILE_SHARE_WRITE:
            *out = FileSharing::kWrite;
            return true;
        case FILE_SHARE_READ | FILE_SHARE_WRITE:
            *out = FileSharing::kReadWrite;
            return true;
        default:
            return false;
    }
}

// Dispositions are plain values, not flags, so exactly one of the five must be given.
bool DispositionOf(DWORD disposition, FileDisposition* out) {
    switch (disposition) {
        case CREATE_NEW:
            *out = FileDisposition::kCreateNew;
            return true;
        case CREATE_ALWAYS:
            *out = FileDisposition::kCreateAlways;
            return true;
        case OPEN_EXISTING:
            *out = FileDisposition::kOpenExisting;
            return true;
        case OPEN_ALWAYS:
            *out = FileDisposition::kOpenAlways;
            return true;
        case TRUNCATE_EXISTING:
            *out = FileDisposition::kTruncateExisting;
            return true;
        default:
            return false;
    }
}

// Two attribute bits give four modes. Other bits are ignored here, unlike those of access, sharing
// and disposition, which CreateFileA refuses.
NewFileMode ModeOf(DWORD attributes) {
    const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if ((attributes & FILE_ATTRIBUTE_OWNER_ONLY) != 0)
        return readOnly ? NewFileMode::kOwnerReadOnly : NewFileMode::kOwnerOnly;
    return readOnly ? NewFileMode::kReadOnly : NewFileMode::kOrdinary;
}

// Joins the two halves, with the top bit cleared so that the count cannot turn negative.
// 116444736000000015 ticks are 11644473600 seconds and 15 ticks, which gives 0 seconds and 1500
// nanoseconds after the start of 1970.
FileTime ToTime(FILETIME const& time) {
    auto const ticks = static_cast<std::int64_t>(
        (std::uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime) & INT64_MAX);
    return FileTime{ticks / kTicksPerSecond - kEpochDifference, ticks % kTicksPerSecond * 100};
}

}  // namespace

// The reverse of ToTime. Nanoseconds below a full tick are dropped: 0 seconds and 250 nanoseconds
// become 116444736000000002 ticks, split into 0x019DB1DE above and 0xD53E8002 below.
FILETIME ToFileTime(const FileTime& time) {
    std::int64_t ticks =
        (time.seconds + kEpochDifference) * kTicksPerSecond + time.nanoseconds / 100;
    // Times before 1601 cannot be expressed in an unsigned tick count and become 0.
    if (ticks < 0)
        ticks = 0;
    auto const value = static_cast<std::uint64_t>(ticks);
    return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

// The reference outlives the local shared pointer, so it is good only while the handle stays open;
// do not keep it beyond that. A handle that is no open file gets an empty File belonging to this
// thread, so callers always have an object to work on and threads do not share it.
File& FileOfHandle(HANDLE file) {
    static thread_local File none;
    const std::shared_ptr<FileObject> object = LookUpFile(file);
    return object != nullptr ? object->file : none;
}

// The bridge from SystemError to the handle calls' way of reporting: the number goes to errno,
// where LastErrorText and LastErrorWasNoSpace read it. Success leaves errno untouched, so errno
// means something only after FALSE.
BOOL Answer(const SystemError& error) {
    if (error.failed()) {
        errno = error.number;
        return FALSE;
    }
    return TRUE;
}

// Checks what reading and writing have in common. A null buffer is fine for a count of 0;
// otherwise it gives null just like a bad handle, and the callers then run the operation on an
// empty File, so that the result still comes as an ordinary Transfer.
std::shared_ptr<FileObject> TransferTarget(HANDLE file, const void* buffer, DWORD count) {
    if (buffer == nullptr && count != 0)
        return nullptr;
    return LookUpFile(file);
}

// Finds out by trying for the exclusive lock on a fresh descriptor. A flock lock belongs to one
// opening of the file, so a lock held through another handle of this same process is seen as well.
// A file that cannot be opened here counts as not held.
bool HeldByAnotherHandle(std::string const& path) {
    // Opened just for probing: O_NONBLOCK avoids waiting on a pipe without a partner, and O_NOCTTY
    // keeps a terminal from becoming the controlling one.
    int const fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    int result = 0;
    do {
        // The exclusive kind conflicts with shared locks too, so either kind shows up as held, and
        // LOCK_NB makes the answer immediate.
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    // Taken before the close, which also gives back the lock if the probe obtained it.
    bool const held = result != 0;
    ::close(fd);
    return held;
}

HANDLE CreateFileA(const char* path, DWORD access, DWORD shareMode, DWORD disposition,
                   DWORD attributes) {
    FileAccess fileAccess{};
    FileSharing sharing{};
    FileDisposition fileDisposition{};
    // Unknown bits are refused rather than quietly dropped.
    if (path == nullptr || !AccessOf(access, &fileAccess) || !SharingOf(shareMode, &sharing) ||
        !DispositionOf(disposition, &fileDisposition)) {
        errno = EINVAL;
        return INVALID_HANDLE_VALUE;
    }
    File::Opened opened =
        File::Open(path, fileAccess, sharing, fileDisposition, ModeOf(attributes));
    // Handled here and not through Answer, because this call reports failure as
    // INVALID_HANDLE_VALUE instead of FALSE.
    if (!opened.ok()) {
        errno = opened.error.number;
        return INVALID_HANDLE_VALUE;
    }
    // The open file moves into the registered object, and closing the handle is what takes it out
    // of the register.
    return RegisterObject(std::make_shared<FileObject>(std::move(opened.file)));
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read) {
    // Set first, so that the caller never sees an old count.
    if (read != nullptr)
        *read = 0;
    const std::shared_ptr<FileObject> object = TransferTarget(file, buffer, toRead);
    const Transfer transfer =
        object != nullptr ? object->file.Read(BytesOf(buffer, toRead)) : File().Read({});
    // Stored before the error is judged: a transfer that failed midway answers FALSE together with
    // the bytes it did move.
    if (read != nullptr)
        *read = static_cast<DWORD>(transfer.bytes);
    return Answer(transfer.error);
}

BOOL ReadFileAt(HANDLE file, std::uint64_t offset, void* buffer, DWORD toRead, DWORD* read) {
    if (read != nullptr)
        *read = 0;
    const std::shared_ptr<FileObject> object = TransferTarget(file, buffer, toRead);
    // The offset goes along with the request, so this call does not depend on what SetFilePointer
    // set before.
    const Transfer transfer = object != nullptr
                                  ? object->file.ReadAt(offset, BytesOf(buffer, toRead))
                                  : File().ReadAt(offset, {});
    if (read != nullptr)
        *read = static_cast<DWORD>(transfer.bytes);
    return Answer(transfer.error);
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, DWORD* written) {
    if (written != nullptr)
        *written = 0;
    const std::shared_ptr<FileObject> object = TransferTarget(file, buffer, toWrite);
    const Transfer transfer =
        object != nullptr ? object->file.Write(BytesOf(buffer, toWrite)) : File().Write({});
    if (written != nullptr)
        *written = static_cast<DWORD>(transfer.bytes);
    return Answer(transfer.error);
}

// Works out base plus offset in 64 bits, checks the sum, and only then moves. The new position
// comes back in two halves, the upper one only if the caller passed a place for it.
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method) {
    std::shared_ptr<FileObject> const object = LookUpFile(file);
    if (object == nullptr)
        return INVALID_SET_FILE_POINTER;
    // Without a high half the distance is a signed 32-bit number, so -1 means one byte back. With
    // one, the low half counts as unsigned: high 0 and low -1 is 4294967295 forward, while high -1
    // and low -1 is one byte back.
    std::int64_t offset = distance;
    if (distanceHigh != nullptr)
        offset = static_cast<std::int64_t>(
            static_cast<std::uint64_t>(static_cast<std::uint32_t>(*distanceHigh)) << 32 |
            static_cast<std::uint32_t>(distance));
    Result<std::uint64_t> base;
    // FILE_BEGIN leaves base at its default, the start of the file.
    switch (method) {
        case FILE_BEGIN:
            break;
        case FILE_CURRENT:
            base = object->file.Position();
            break;
        case FILE_END: {
            // The end as lseek finds it (a block device's size reads 0), the position put back.
            const Result<std::uint64_t> current = object->file.Position();
            // Seeking to the end really moves the position, so it was read before and is restored
            // in the next check. Without that, a target refused further down would leave the file
            // at its end.
            const off_t end = ::lseek(object->fd, 0, SEEK_END);
            if (!current.ok() || end < 0 || object->file.SeekTo(current.value).failed())
                return INVALID_SET_FILE_POINTER;
            base = {static_cast<std::uint64_t>(end), {}};
            break;
        }
        default:
            return INVALID_SET_FILE_POINTER;
    }
    if (!base.ok())
        return INVALID_SET_FILE_POINTER;
    std::int64_t const target = static_cast<std::int64_t>(base.value) + offset;
    // A position before the start, or one past 4 GiB that a caller without a high half could
    // not be told, is refused and the position stays where it was.
    if (target < 0 || (distanceHigh == nullptr && target > std::int64_t{0xFFFFFFFF}))
        return INVALID_SET_FILE_POINTER;
    if (object->file.SeekTo(static_cast<std::uint64_t>(target)).failed())
        return INVALID_SET_FILE_POINTER;
    // A target of 5 GiB, 5368709120, is given back as 1 here and 1073741824 as the return value.
    if (distanceHigh != nullptr)
        *distanceHigh = static_cast<LONG>(target >> 32);
    return static_cast<DWORD>(target);
}

BOOL SetEndOfFile(HANDLE file) {
    std::shared_ptr<FileObject> const object = LookUpFile(file);
    // The end is set at the file's current position, so callers move there with SetFilePointer
    // first. SetFileSizeEx takes the size directly instead.
    return Answer(object != nullptr ? object->file.EndHere() : File().EndHere());
}

DWORD GetFileSize(HANDLE file, DWORD* sizeHigh) {
    std::shared_ptr<FileObject> const object = LookUpFile(file);
    const Result<std::uint64_t> size =
        object != nullptr ? object->file.Size() : Result<std::uint64_t>{0, {EBADF}};
    if (!size.ok()) {
        // The high half is cleared on failure too, so the caller never combines an old one with
        // INVALID_FILE_SIZE.
        if (sizeHigh != nullptr)
            *sizeHigh = 0;
        return INVALID_FILE_SIZE;
    }
    if (sizeHigh != nullptr)
        *sizeHigh = static_cast<DWORD>(size.value >> 32);
    return static_cast<DWORD>(size.value);
}

DWORD GetFileType(HANDLE file) {
    std::shared_ptr<FileObject> const object = LookUpFile(file);
    // A handle that is no file takes the same way as a file of unknown kind. The switch has no
    // default, so a compiler can warn when FileKind gains a value that is not handled.
    switch (object != nullptr ? object->file.Kind() : FileKind::kUnknown) {
        case FileKind::kRegular:
            return FILE_TYPE_DISK;
        case FileKind::kDevice:
            return FILE_TYPE_CHAR;
        case FileKind::kPipe:
            return FILE_TYPE_PIPE;
        case FileKind::kUnknown:
            break;
    }
    return FILE_TYPE_UNKNOWN;
}

BOOL GetFileTime(HANDLE file, FILETIME* created, FILETIME* accessed, FILETIME* written) {
    std::shared_ptr<FileObject> const object = LookUpFile(file);
    if (object == nullptr)
        return FALSE;
    const Result<FileTimes> times = object->file.Times();
    if (!times.ok())
        return Answer(times.error);
    // Each of the three places is optional, and a null one is skipped.
    if (created != nullptr)
        *created = ToFileTime(times.value.created);
    if (accessed != nullptr)
        *accessed = ToFileTime(times.value.accessed);
    if (written != nullptr)
        *written = ToFileTime(times.value.written);
    return TRUE;
}

// The creation time is accepted but not used, as Linux offers no call to set it.
BOOL SetFileTime(HANDLE file, const FILETIME* /*created*/, const FILETIME* accessed,
                 const FILETIME* written) {
    std::shared_ptr<FileObject> const object = LookUpFile(file);
    if (object == nullptr)
        return FALSE;
    const FileTime accessedTime = accessed != nullptr ? ToTime(*accessed) : FileTime{};
    const FileTime writtenTime = written != nullptr ? ToTime(*written) : FileTime{};
    // A time that was not given is passed on as a null pointer, so the empty FileTime made above
    // for it is never taken for a real time.
    return Answer(object->file.SetTimes(accessed != nullptr ? &accessedTime : nullptr,
                                        written != nullptr ? &writtenTime : nullptr));
}

BOOL FlushFileBuffers(HANDLE file) {
    std::shared_ptr<FileObject> const object = LookUpFile(file);
    return Answer(object != nullptr ? object->file.Flush() : File().Flush());
}

DWORD GetFileAttributesA(const char* path) {
    if (path == nullptr || path[0] == '\0')
        return INVALID_FILE_ATTRIBUTES;
    std::string const hostPath = ResolvePath(path);
    struct stat info {};
    // stat follows symbolic links, so the attributes are those of what a link points to, and a
    // dangling link counts as missing.
    if (faults::LookFault(path) != 0 || ::stat(hostPath.c_str(), &info) != 0)
        return INVALID_FILE_ATTRIBUTES;
    DWORD attributes = S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    // Only the owner's write bit decides: mode 0444 is read-only, 0644 is not, whoever is asking.
    if ((info.st_mode & S_IWUSR) == 0)
        attributes |= FILE_ATTRIBUTE_READONLY;
    // A leading dot is what hides a file on Linux.
    std::string name = hostPath;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    // Trailing slashes are gone by now, so "/home/.cache/" yields ".cache". Without any slash,
    // npos + 1 wraps to 0 and the whole name stays.
    name = name.substr(name.find_last_of('/') + 1);
    // The length check leaves out "." and the comparison "..", since both begin with a dot without
    // being hidden.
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
    // The process's umask narrows 0777, so a umask of 022 makes a folder with 0755.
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
    // lstat looks at the path itself, so a symbolic link is removed and not its target, even if
    // that is a folder. Real folders are refused here. The lock probe below is kept to regular
    // files because its open would follow a link and test the wrong file.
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

// Works on the text alone: "name" gives ".", "/name" gives "/" and "/a/b" gives "/a".
std::string FolderOfHostPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// On Linux a new, renamed or removed entry is part of its folder, and flushing the file alone need
// not save it. So the folder itself is opened and synced.
bool FlushFolderOf(const std::string& path) {
    const std::string folder = FolderOfHostPath(path);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Remembered before the close. Only a flush that succeeded is logged.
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

// rename replaces an existing target in one step, so the target name never disappears in between.
// Whether it may be replaced has to be settled by the caller.
bool RenameReplacing(const std::string& source, const std::string& target) {
    if (::rename(source.c_str(), target.c_str()) != 0)
        return false;
    NoteRenamed(source, target);
    return true;
}

// Without the replace flag three ways are tried in turn, each only when the one before is not
// supported: renameat2, link with unlink, then check and rename. Each step that changed something
// is logged on its own, so the log shows the way taken.
bool Rename(const std::string& source, const std::string& target, DWORD flags) {
    if ((flags & MOVEFILE_REPLACE_EXISTING) == 0) {
        if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) ==
            0) {
            NoteRenamed(source, target);
            return true;
        }
        // These two say that the file system does not know the flag or the kernel does not know
        // the call. Another error, such as EEXIST for a target already there, is a real answer and
        // ends the attempt.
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
        // link works but the name is taken, so this is final. Other errors go on to the last way.
        if (errno == EEXIST)
            return false;
        // Nor make a second name (vfat): check first, then rename.
        struct stat info {};
        // Only ENOENT shows that the name is free. If lstat fails for another reason, the target
        // may exist, and the rename would replace it.
        if (::lstat(target.c_str(), &info) == 0 || errno != ENOENT)
            return false;
        return RenameReplacing(source, target);
    }
    // A file that another handle holds is not replaced under it.
    struct stat info {};
    // A target that is missing or not a regular file skips the lock probe. lstat keeps a symbolic
    // link from being followed, and rename replaces the link itself.
    if (::lstat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode) && HeldByAnotherHandle(target))
        return false;
    return RenameReplacing(source, target);
}

}  // namespace

// Both fault checks come first, then the paths and flags, so a refused call has not touched a
// file. Both names are resolved before Rename, which works on host paths only.
BOOL MoveFileExA(const char* from, const char* to, DWORD flags) {
    if (faults::FileCall() != 0)
        return FALSE;
    if (faults::ShouldFail(faults::Operation::Rename))
        return FALSE;
    if (from == nullptr || to == nullptr || from[0] == '\0' || to[0] == '\0')
        return FALSE;
    // An unknown flag fails the call instead of being ignored, so a caller does not rely on
    // something that was not done.
    if ((flags & ~(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) != 0)
        return FALSE;
    std::string const source = ResolvePath(from);
    std::string const target = ResolvePath(to);
    if (!Rename(source, target, flags))
        return FALSE;
    // The flush comes after the rename, so FALSE from here means that the file already has its new
    // name but that its folder was not confirmed as saved.
    if ((flags & MOVEFILE_WRITE_THROUGH) != 0 && !FlushFolderOf(target))
        return FALSE;
    return TRUE;
}

// Does not look for a FileObject first, so it serves every kind of registered object and not just
// files. Closing a handle that is not registered answers FALSE.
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
    // An inode number is unique only within its device, so both must match. Hard links to one file
    // count as the same, and so does a symbolic link and its target, because stat follows it.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino ? TRUE : FALSE;
}

}  // namespace platform
