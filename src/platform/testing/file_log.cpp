// The test builds' change recorder (platform/file_log.h).
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <utility>

#include "platform/file_log_internal.h"

namespace platform::file_log {
namespace {

// The mutex guards entries; on is atomic so that Changed can leave without locking while nothing
// is recorded.
struct Log {
    std::mutex mutex;
    std::atomic<bool> on{false};
    std::vector<Entry> entries;
};

Log& TheLog() {
    static Log log;
    return log;
}

std::uint64_t InodeOf(int fd) {
    struct stat info {};
    return fd >= 0 && ::fstat(fd, &info) == 0 ? static_cast<std::uint64_t>(info.st_ino) : 0;
}

// Uses lstat, so a symbolic link answers its own inode, not that of its target.
std::uint64_t InodeAt(const char* path) {
    struct stat info {};
    return ::lstat(path, &info) == 0 ? static_cast<std::uint64_t>(info.st_ino) : 0;
}

// The bytes a copy wrote, read back from its source, which may be read (the target may not).
std::string CopiedBytes(int source, std::uint64_t at, std::uint64_t length) {
    std::string bytes(length, '\0');
    std::uint64_t done = 0;
    while (done < length) {
        // pread leaves the source's file offset alone, so recording does not disturb whoever is
        // copying from it. Short reads go on; an error or the end of the file stops the loop, and
        // only the bytes read are kept.
        const ssize_t n =
            ::pread(source, bytes.data() + done, length - done, static_cast<off_t>(at + done));
        if (n <= 0)
            break;
        done += static_cast<std::uint64_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

}  // namespace

void Changed(Kind kind, int fd, const char* path, const char* to, std::uint64_t offset,
             std::uint64_t length, const void* bytes, int source, std::uint64_t sourceAt) {
    Log& log = TheLog();
    if (!log.on.load())
        return;
    Entry entry;
    entry.kind = kind;
    entry.path = path != nullptr ? path : "";
    entry.to = to != nullptr ? to : "";
    entry.offset = offset;
    entry.length = length;
    // A link made without a descriptor can only be found by its new name.
    entry.inode = kind == Kind::kLink && fd < 0 ? InodeAt(to) : InodeOf(fd);
    if (kind == Kind::kWrite)
        entry.bytes = bytes != nullptr ? std::string(static_cast<const char*>(bytes), length)
                                       : CopiedBytes(source, sourceAt, length);
    // The entry is built before the lock is taken, so file reads do not hold up other threads.
    // Stop may have run meanwhile, hence the second look at on: without it a late entry would land
    // in the emptied list.
    std::lock_guard lock(log.mutex);
    if (log.on.load())
        log.entries.push_back(std::move(entry));
}

void Start() {
    Log& log = TheLog();
    std::lock_guard lock(log.mutex);
    log.entries.clear();
    log.on.store(true);
}

std::vector<Entry> Stop() {
    Log& log = TheLog();
    std::lock_guard lock(log.mutex);
    log.on.store(false);
    return std::exchange(log.entries, {});
}

}  // namespace platform::file_log
