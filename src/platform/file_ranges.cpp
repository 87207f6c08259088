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

std::shared_ptr<FileObject> LookUpFile(HANDLE file) {
    return LookUp<FileObject>(file);
}

// Tests switch the collapse off to walk the copy that other file systems get.
bool CollapseSwitchedOff() {
    return TestSwitchOn("TANDRIX_TEST_NO_COLLAPSE");
}

}  // namespace

BOOL GetFileSizeEx(HANDLE file, std::uint64_t* size) {
    const std::shared_ptr<FileObject> object = LookUpFile(file);
    struct stat info {};
    if (object == nullptr || size == nullptr || ::fstat(object->fd, &info) != 0)
        return FALSE;
    *size = static_cast<std::uint64_t>(info.st_size);
    return TRUE;
}

BOOL WriteFileAt(HANDLE file, std::uint64_t offset, const void* buffer, DWORD toWrite,
                 DWORD* written) {
    if (written != nullptr)
        *written = 0;
    const std::shared_ptr<FileObject> object = TransferTarget(file, buffer, toWrite);
    const Transfer transfer = object != nullptr
                                  ? object->file.WriteAt(offset, BytesOf(buffer, toWrite))
                                  : File().WriteAt(offset, {});
    if (written != nullptr)
        *written = static_cast<DWORD>(transfer.bytes);
    return Answer(transfer.error);
}

BOOL CopyFileRangeEx(HANDLE source, std::uint64_t sourceAt, HANDLE target, std::uint64_t targetAt,
                     std::uint64_t length, std::uint64_t* copied) {
    if (copied != nullptr)
        *copied = 0;
    if (faults::FileCall() != 0)
        return FALSE;
    if (faults::ShouldFail(faults::Operation::Write))
        return FALSE;
    const std::shared_ptr<FileObject> from = LookUpFile(source);
    const std::shared_ptr<FileObject> to = LookUpFile(target);
    if (from == nullptr || to == nullptr || !from->canRead || !to->canWrite)
        return FALSE;
    const std::uint64_t allowed = faults::AllowedWriteBytes(length);
    auto inAt = static_cast<off_t>(sourceAt);
    auto outAt = static_cast<off_t>(targetAt);
    std::uint64_t done = 0;
    while (done < allowed) {
        const std::size_t piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(allowed - done, 1u << 30));
        const ssize_t n = ::copy_file_range(from->fd, &inAt, to->fd, &outAt, piece, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::uint64_t>(n);
    }
    if (done > 0)
        file_log::Note(file_log::Kind::kWrite, to->fd, nullptr, nullptr, targetAt, done, nullptr,
                       from->fd, sourceAt);
    if (copied != nullptr)
        *copied = done;
    return done == length ? TRUE : FALSE;
}

BOOL CopyFileMode(HANDLE source, HANDLE target) {
    if (faults::FileCall() != 0)
        return FALSE;
    const std::shared_ptr<FileObject> from = LookUpFile(source);
    const std::shared_ptr<FileObject> to = LookUpFile(target);
    struct stat info {};
    if (from == nullptr || to == nullptr || ::fstat(from->fd, &info) != 0)
        return FALSE;
    return ::fchmod(to->fd, info.st_mode & 07777) == 0 ? TRUE : FALSE;
}

BOOL SetFileSizeEx(HANDLE file, std::uint64_t size) {
    if (faults::FileCall() != 0)
        return FALSE;
    const std::shared_ptr<FileObject> object = LookUpFile(file);
    if (object == nullptr || !object->canWrite)
        return FALSE;
    int result = 0;
    do {
        result = ::ftruncate(object->fd, static_cast<off_t>(size));
    } while (result != 0 && errno == EINTR);
    if (result != 0)
        return FALSE;
    file_log::Note(file_log::Kind::kSetSize, object->fd, nullptr, nullptr, 0, size);
    return TRUE;
}

BOOL CollapseFileFront(HANDLE file, std::uint64_t length) {
    if (faults::FileCall() != 0)
        return FALSE;
    const std::shared_ptr<FileObject> object = LookUpFile(file);
    if (object == nullptr || !object->canWrite || length == 0 || CollapseSwitchedOff())
        return FALSE;
    // EOPNOTSUPP on file systems without it (tmpfs, vfat), EINVAL for a length that is not a
    // whole number of blocks or that reaches the end of the file.
    int result = 0;
    do {
        result = ::fallocate(object->fd, FALLOC_FL_COLLAPSE_RANGE, 0, static_cast<off_t>(length));
    } while (result != 0 && errno == EINTR);
    if (result != 0)
        return FALSE;
    file_log::Note(file_log::Kind::kCollapse, object->fd, nullptr, nullptr, 0, length);
    return TRUE;
}

BOOL CollapseBlockOf(HANDLE file, DWORD* block) {
    if (block != nullptr)
        *block = 0;
    const std::shared_ptr<FileObject> object = LookUpFile(file);
    struct statfs info {};
    if (object == nullptr || block == nullptr || CollapseSwitchedOff() ||
        ::fstatfs(object->fd, &info) != 0)
        return FALSE;
    // The file systems whose fallocate collapses ranges.
    const bool collapses = info.f_type == EXT4_SUPER_MAGIC || info.f_type == XFS_SUPER_MAGIC ||
                           info.f_type == F2FS_SUPER_MAGIC;
    if (!collapses || info.f_bsize <= 0)
        return FALSE;
    *block = static_cast<DWORD>(info.f_bsize);
    return TRUE;
}

std::uint64_t RoundedCutAbove(std::uint64_t normal) {
    const char* value = TestSwitch("TANDRIX_TEST_ROUNDED_CUT_ABOVE");
    if (value == nullptr || *value == '\0')
        return normal;
    char* end = nullptr;
    const unsigned long long size = std::strtoull(value, &end, 10);
    return *end == '\0' ? size : normal;
}

bool LastErrorWasNoSpace() {
    return errno == ENOSPC || errno == EDQUOT;
}

BOOL ZeroFileRange(HANDLE file, std::uint64_t offset, std::uint64_t length) {
    if (faults::FileCall() != 0)
        return FALSE;
    const std::shared_ptr<FileObject> object = LookUpFile(file);
    if (object == nullptr || !object->canWrite)
        return FALSE;
    if (length == 0)
        return TRUE;
    int result = 0;
    do {
        result = ::fallocate(object->fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                             static_cast<off_t>(offset), static_cast<off_t>(length));
    } while (result != 0 && errno == EINTR);
    if (result != 0)
        return FALSE;
    file_log::Note(file_log::Kind::kZero, object->fd, nullptr, nullptr, offset, length);
    return TRUE;
}

BOOL NextFileData(HANDLE file, std::uint64_t offset, std::uint64_t* dataStart,
                  std::uint64_t* dataEnd) {
    if (faults::FileCall() != 0)
        return FALSE;
    const std::shared_ptr<FileObject> object = LookUpFile(file);
    struct stat info {};
    if (object == nullptr || dataStart == nullptr || dataEnd == nullptr ||
        ::fstat(object->fd, &info) != 0)
        return FALSE;
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (offset >= size) {
        *dataStart = *dataEnd = size;
        return TRUE;
    }
    const off_t start = ::lseek(object->fd, static_cast<off_t>(offset), SEEK_DATA);
    if (start < 0) {
        if (errno == ENXIO) {
            *dataStart = *dataEnd = size;
            return TRUE;
        }
        // No hole support: all of it is data.
        *dataStart = offset;
        *dataEnd = size;
        return TRUE;
    }
    const off_t end = ::lseek(object->fd, start, SEEK_HOLE);
    *dataStart = static_cast<std::uint64_t>(start);
    *dataEnd = end < 0 ? size : std::min(size, static_cast<std::uint64_t>(end));
    return TRUE;
}

BOOL FileHasHoles(HANDLE file, BOOL* holes) {
    std::uint64_t size = 0;
    std::uint64_t dataStart = 0;
    std::uint64_t dataEnd = 0;
    if (holes == nullptr || !GetFileSizeEx(file, &size) ||
        !NextFileData(file, 0, &dataStart, &dataEnd))
        return FALSE;
    *holes = size != 0 && (dataStart != 0 || dataEnd != size) && !test_hooks::HoleCheckOff();
    return TRUE;
}

HANDLE CreateLockFile(const char* path, DWORD waitMilliseconds, BOOL* busy) {
    if (busy != nullptr)
        *busy = FALSE;
    if (faults::FileCall() != 0)
        return INVALID_HANDLE_VALUE;
    if (faults::ShouldFail(faults::Operation::Create))
        return INVALID_HANDLE_VALUE;
    if (path == nullptr || path[0] == '\0')
        return INVALID_HANDLE_VALUE;
    const std::string hostPath = ResolvePath(path);
    int fd = -1;
    do {
        fd = ::open(hostPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return INVALID_HANDLE_VALUE;
    file_log::Note(file_log::Kind::kOpened, fd, hostPath.c_str());
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) ||
            std::chrono::steady_clock::now() >= deadline) {
            if (busy != nullptr && errno == EWOULDBLOCK)
                *busy = TRUE;
            ::close(fd);
            return INVALID_HANDLE_VALUE;
        }
        const timespec pause{0, 10 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
    return RegisterObject(std::make_shared<FileObject>(fd, true, true));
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
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != sizeof bits)
        bits = (static_cast<std::uint64_t>(::getpid()) << 32) ^ counter.fetch_add(1);
    std::string text(prefix != nullptr ? prefix : "");
    for (int i = 0; i < 10; ++i) {
        text += kCharacters[bits % 36];
        bits /= 36;
    }
    text += ".tmp";
    if (size == 0)
        return;
    const std::size_t length = std::min<std::size_t>(text.size(), size - 1);
    std::memcpy(name, text.data(), length);
    name[length] = '\0';
}

}  // namespace platform
