/*
 * Makes file changes durable by writing all bytes, calling fsync, and flushing the folder when a
 * name was added or changed. Appending extends a file in place, while replacing fills a second
 * file and renames it over the first, so a reader meets the old content or the new. The read and
 * write functions take no lock themselves: a caller that reads, decides and writes must hold a
 * FolderLock throughout.
 */
#include "platform/state_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/files_internal.h"

namespace platform::state_file {
namespace {

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// Writes bytes to a descriptor open for writing, flushes and closes it.
bool WriteFlushClose(int fd, std::span<const std::uint8_t> bytes) {
    const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    // close comes first in the condition so that the descriptor is released even after a failed
    // write; its own error counts as a failure too.
    return ::close(fd) == 0 && written;
}

}  // namespace

FolderLock::FolderLock(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0)
        return;
    // The lock belongs to this one open of the file, so a second FolderLock on the same path in
    // the same thread would wait forever.
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
}

FolderLock::~FolderLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

Read ReadWhole(const std::string& path, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno == ENOENT ? Read::kMissing : Read::kFailed;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return Read::kFailed;
    }
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    // The size was taken once, so a file that shrank meanwhile fails here, and bytes added since
    // are not read.
    if (done != bytes.size())
        return Read::kFailed;
    return Read::kOk;
}

bool AppendFlushed(const std::string& path, std::span<const std::uint8_t> bytes) {
    // Trying without O_CREAT first tells whether the file is new; only a new name needs its folder
    // flushed.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    bool made = false;
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        made = true;
    }
    if (fd < 0)
        return false;
    const bool written = WriteFlushClose(fd, bytes);
    return written && (!made || FlushFolderOf(path));
}

bool ReplaceFlushed(const std::string& path, std::span<const std::uint8_t> bytes) {
    // A leftover from an interrupted run would make O_EXCL fail, hence the unlink. The name is
    // fixed, so replacements of one path must not overlap.
    const std::string temporary = path + ".new";
    ::unlink(temporary.c_str());
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    if (!WriteFlushClose(fd, bytes) || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return FlushFolderOf(path);
}

bool CreateFlushed(const std::string& path, std::span<const std::uint8_t> bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    // A partly written file is removed, or the next attempt would be refused because the name
    // exists.
    if (!WriteFlushClose(fd, bytes)) {
        ::unlink(path.c_str());
        return false;
    }
    return FlushFolderOf(path);
}

bool MoveAside(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0 && FlushFolderOf(to);
}

}  // namespace platform::state_file
