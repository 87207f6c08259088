/*
 * Drains a pipe into an unnamed temporary file, so that its length is known before anyone reads
 * it, and copies finished files to standard output. Spool::Fill counts the bytes as it stores
 * them, and LinkAt afterwards gives the open descriptor a path for code that takes only paths. The
 * Spool must outlive the use of that link, because closing the descriptor discards the file.
 * PrivateFolder stands apart: Make creates it on demand, and its destructor empties and removes
 * it.
 */
#include "platform/spool.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform {

namespace {

constexpr std::size_t kBlock = 1 << 20;

ssize_t ReadSome(int fd, char* bytes, std::size_t count) {
    ssize_t n;
    do {
        n = ::read(fd, bytes, count);
    } while (n < 0 && errno == EINTR);
    return n;
}

bool WriteAll(int fd, const char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t n = ::write(fd, bytes, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && folder[0] == '/' ? folder : "/tmp";
}

bool PrivateFolder::Make() {
    std::string pattern = TemporaryFolder() + "/tandrix-XXXXXX";
    // mkdtemp replaces the X's inside pattern, so pattern holds the real name afterwards. A second
    // Make finds path_ set and creates nothing.
    if (path_.empty() && ::mkdtemp(pattern.data()) != nullptr)
        path_ = pattern;
    return !path_.empty();
}

PrivateFolder::~PrivateFolder() {
    if (path_.empty())
        return;
    if (DIR* folder = ::opendir(path_.c_str())) {
        // Names are gathered before the first unlink, because what readdir returns while entries
        // vanish is unspecified. A symbolic link among them is removed itself, not its target.
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(folder)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(folder);
        for (const std::string& name : names) ::unlink((path_ + "/" + name).c_str());
    }
    ::rmdir(path_.c_str());
}

Spool::~Spool() {
    if (fd_ >= 0)
        ::close(fd_);
}

SpoolResult Spool::Fill(const char* path, std::uint64_t limit) {
    int source = STDIN_FILENO;
    if (path != nullptr) {
        do {
            source = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
        } while (source < 0 && errno == EINTR);
        if (source < 0) {
            reason_ = std::strerror(errno);
            return SpoolResult::kCannotRead;
        }
    }
    SpoolResult result = SpoolResult::kSpooled;
    fd_ = ::open(TemporaryFolder().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    std::vector<char> block(kBlock);
    if (fd_ < 0) {
        reason_ = std::strerror(errno);
        result = SpoolResult::kCannotWrite;
    }
    while (result == SpoolResult::kSpooled) {
        const ssize_t n = ReadSome(source, block.data(), block.size());
        if (n == 0)
            break;
        if (n < 0) {
            reason_ = std::strerror(errno);
            result = SpoolResult::kCannotRead;
        } else if (size_ + static_cast<std::uint64_t>(n) > limit) {
            // The block that would cross the limit is not written. With limit 10 and size_ 8, a
            // read of 2 is stored, but a read of 3 ends here and size_ stays 8.
            result = SpoolResult::kTooLarge;
        } else if (!WriteAll(fd_, block.data(), static_cast<std::size_t>(n))) {
            reason_ = std::strerror(errno);
            result = SpoolResult::kCannotWrite;
        } else {
            size_ += static_cast<std::uint64_t>(n);
        }
    }
    if (source != STDIN_FILENO)
        ::close(source);
    return result;
}

bool Spool::LinkAt(const std::string& linkPath) const {
    // Opening this target starts a new file description at offset 0, although Fill left fd_ at the
    // end. "self" is whichever process opens the link, so another program following it would not
    // reach the spool.
    const std::string target = "/proc/self/fd/" + std::to_string(fd_);
    return fd_ >= 0 && ::symlink(target.c_str(), linkPath.c_str()) == 0;
}

bool IsPipe(const char* path) {
    struct stat info {};
    return ::stat(path, &info) == 0 && S_ISFIFO(info.st_mode);
}

bool CopyToStandardOutput(const std::string& path, std::string& reason) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    std::vector<char> block(kBlock);
    bool ok = true;
    for (;;) {
        const ssize_t n = ReadSome(fd, block.data(), block.size());
        if (n == 0)
            break;
        if (n < 0 || !WriteAll(STDOUT_FILENO, block.data(), static_cast<std::size_t>(n))) {
            reason = std::strerror(errno);
            ok = false;
            break;
        }
    }
    ::close(fd);
    return ok;
}

}  // namespace platform
