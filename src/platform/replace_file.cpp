// Whole-file replacement through a temporary in the target's folder.
//
// Where the file system allows, the temporary is unnamed (O_TMPFILE): whatever ends the
// process, even SIGKILL, takes it with it. At the commit it is linked in under a temporary
// name and renamed over the target, since linkat cannot replace a name. Otherwise it is a
// named hidden file, held with an exclusive flock while it is in use, so that a later job can
// tell an orphan from a live one; this process removes its named temporaries when it ends
// through ExitProcess or SIGINT, SIGTERM or SIGHUP.
#include "platform/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "platform/drives.h"
#include "platform/fault_injection_internal.h"
#include "platform/file_log_internal.h"
#include "platform/files_internal.h"
#include "platform/test_hooks.h"
#include "platform/test_switches.h"

namespace platform {
namespace {

constexpr std::string_view kTemporaryPrefix = ".tandrix-";
constexpr std::string_view kKeyTemporaryPrefix = ".tandrix-key-";
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::size_t kRandomCharacters = 6;
constexpr char kNameCharacters[] = "abcdefghijklmnopqrstuvwxyz0123456789";

// The named temporaries that exist now, as fixed buffers a signal handler may read.
// state: 0 free, 1 being filled or emptied, 2 holds a path to remove.
struct Slot {
    std::atomic<int> state{0};
    char path[PATH_MAX];
};
constexpr int kSlots = 64;
Slot slots[kSlots];

// A temporary without a slot is still removed by its own handle; only the clean-up at the
// end of the process would miss it.
int ClaimSlot(const std::string& path) {
    if (path.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = 0;
        if (slots[i].state.compare_exchange_strong(expected, 1)) {
            std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
            slots[i].state.store(2);
            return i;
        }
    }
    return -1;
}

void ReleaseSlot(int& slot) {
    if (slot < 0)
        return;
    slots[slot].state.store(1);
    slots[slot].path[0] = '\0';
    slots[slot].state.store(0);
    slot = -1;
}

// Async-signal-safe: atomics and unlink only.
void UnlinkSlots() {
    for (Slot& slot : slots) {
        if (slot.state.load() == 2)
            ::unlink(slot.path);
    }
}

void OnEndingSignal(int signal) {
    const int savedErrno = errno;
    UnlinkSlots();
    errno = savedErrno;
    // The handler was reset to the default on entry; the signal is blocked until the handler
    // returns, and then ends the process as it would have without the handler.
    ::raise(signal);
}

// Signals that somebody else already handles or ignores (nohup) are left to them.
void InstallSignalHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction current {};
            if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
                (current.sa_flags & SA_SIGINFO) != 0)
                continue;
            struct sigaction action {};
            action.sa_handler = OnEndingSignal;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESETHAND;
            ::sigaction(signal, &action, nullptr);
        }
    });
}

bool ForcedNamed() {
    return TestSwitchOn("TANDRIX_TEST_NAMED_TEMPORARY");
}

std::string TemporaryName(bool key) {
    std::uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != sizeof bits) {
        // Only uniqueness matters, and O_EXCL checks it.
        static std::atomic<std::uint64_t> counter{0};
        bits = (static_cast<std::uint64_t>(::getpid()) << 32) ^ counter.fetch_add(1) ^
               reinterpret_cast<std::uintptr_t>(&bits);
        bits *= 0x9E3779B97F4A7C15ull;
    }
    std::string name(key ? kKeyTemporaryPrefix : kTemporaryPrefix);
    for (std::size_t i = 0; i < kRandomCharacters; ++i) {
        name += kNameCharacters[bits % 36];
        bits /= 36;
    }
    return name + std::string(kTemporarySuffix);
}

// A job-output temporary's name; a key temporary's has more characters.
bool IsJobTemporaryName(std::string_view name) {
    if (name.size() != kTemporaryPrefix.size() + kRandomCharacters + kTemporarySuffix.size() ||
        !name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix))
        return false;
    for (const char c : name.substr(kTemporaryPrefix.size(), kRandomCharacters)) {
        if (std::strchr(kNameCharacters, c) == nullptr || c == '\0')
            return false;
    }
    return true;
}

bool SameInode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether path names the file open on fd.
bool NamesDescriptor(const std::string& path, int fd) {
    struct stat byName {};
    struct stat byDescriptor {};
    return ::lstat(path.c_str(), &byName) == 0 && ::fstat(fd, &byDescriptor) == 0 &&
           SameInode(byName, byDescriptor);
}

mode_t CurrentUmask() {
    // umask() cannot be read without being set, which would race with other threads.
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status) != nullptr)
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found)
            return static_cast<mode_t>(mask & 0777);
    }
    return 022;
}

struct ReplacementObject;

struct Live {
    std::mutex mutex;
    std::set<ReplacementObject*> replacements;
};
Live& TheLive() {
    static Live live;
    return live;
}

struct ReplacementObject : FileObject {
    ReplacementObject(int descriptor, std::string replaced, std::string temporaryPath, bool key)
        : FileObject(descriptor, false, true),
          target(std::move(replaced)),
          temporary(std::move(temporaryPath)),
          keyMaterial(key) {
        if (!temporary.empty())
            slot = ClaimSlot(temporary);
        Live& live = TheLive();
        std::lock_guard lock(live.mutex);
        live.replacements.insert(this);
    }
    ~ReplacementObject() override {
        {
            Live& live = TheLive();
            std::lock_guard lock(live.mutex);
            live.replacements.erase(this);
        }
        std::lock_guard lock(mutex);
        Discard();
    }

    // Called with mutex held.
    void Discard() {
        if (!settled && !temporary.empty() && ::unlink(temporary.c_str()) == 0)
            file_log::Note(file_log::Kind::kUnlink, -1, temporary.c_str());
        settled = true;
        ReleaseSlot(slot);
    }

    // Gives the new file a name beside the target; the unnamed one first needs one.
    bool LinkIn() {
        if (!temporary.empty())
            return true;
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string name = FolderOfHostPath(target) + "/" + TemporaryName(keyMaterial);
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                file_log::Note(file_log::Kind::kLink, fd, nullptr, name.c_str());
                temporary = name;
                slot = ClaimSlot(temporary);
                return true;
            }
            if (errno != EEXIST)
                return false;
        }
        return false;
    }

    // What the user set up on a file of the user's own: its permission bits and its group.
    // Set-id and sticky bits never pass to new content, and a file of another account hands
    // over nothing, so that its owner cannot choose the mode of what the user writes. A file
    // system without owners or permission bits (vfat) refuses, which is no failure.
    void TakeOverPermissions() {
        struct stat info {};
        if (::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            info.st_uid == ::geteuid()) {
            if (::fchown(fd, static_cast<uid_t>(-1), info.st_gid) != 0) {
                // A group the user is not in, or a file system without owners.
            }
            // Key material never becomes readable by others, whatever the older file allowed.
            const mode_t bits = info.st_mode & 0777;
            if (::fchmod(fd, keyMaterial ? (bits & 0700) : bits) != 0) {
                // A file system without permission bits.
            }
        } else {
            if (::fchmod(fd, keyMaterial ? 0600 : (0666 & ~CurrentUmask())) != 0) {
                // A file system without permission bits.
            }
        }
    }

    bool Commit() {
        std::lock_guard lock(mutex);
        if (settled)
            return false;
        if (::fsync(fd) != 0)
            return false;
        file_log::Note(file_log::Kind::kFlushFile, fd);
        // The folders on the way may have changed since the target was found: one that became
        // a link (of another account, or any other) would take the rename elsewhere.
        if (WalkWrittenPath(target).file != target)
            return false;
        struct stat info {};
        if (::lstat(target.c_str(), &info) == 0) {
            // A file that another handle holds is not replaced under it.
            if (S_ISDIR(info.st_mode) || (S_ISREG(info.st_mode) && HeldByAnotherHandle(target)))
                return false;
        }
        TakeOverPermissions();
        if (!LinkIn())
            return false;
        if (::rename(temporary.c_str(), target.c_str()) != 0)
            return false;
        file_log::Note(file_log::Kind::kRename, -1, temporary.c_str(), target.c_str());
        settled = true;
        ReleaseSlot(slot);
        // The content is in place; a folder that cannot be flushed (some network and FUSE
        // file systems) does not undo that.
        FlushFolderOf(target);
        return true;
    }

    const std::string target;
    std::string temporary;
    const bool keyMaterial;
    std::mutex mutex;
    bool settled = false;
    int slot = -1;
};

// The unnamed temporary, or -1 when the file system or the test switch wants a named one.
int OpenUnnamed(const std::string& folder) {
    if (ForcedNamed())
        return -1;
    int fd = -1;
    do {
        fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    // Without /proc the file could not be linked in at the end.
    if (fd >= 0 && ::access(("/proc/self/fd/" + std::to_string(fd)).c_str(), F_OK) != 0) {
        ::close(fd);
        return -1;
    }
    if (fd >= 0)
        file_log::Note(file_log::Kind::kOpened, fd, "");
    return fd;
}

// A named temporary, locked; its path goes to path.
int OpenNamed(const std::string& folder, bool key, std::string& path) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = folder + "/" + TemporaryName(key);
        int fd = -1;
        do {
            fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            break;
        }
        // Another job's sweep may have taken the new file for an orphan between the open and
        // the lock; it then removes the name, so this file is given up.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !NamesDescriptor(path, fd)) {
            ::close(fd);
            continue;
        }
        file_log::Note(file_log::Kind::kOpened, fd, path.c_str());
        return fd;
    }
    path.clear();
    return -1;
}

}  // namespace

HANDLE CreateReplacementFile(const char* target, DWORD flags) {
    if (faults::FileCall() != 0)
        return INVALID_HANDLE_VALUE;
    if (faults::ShouldFail(faults::Operation::Create))
        return INVALID_HANDLE_VALUE;
    if (target == nullptr || target[0] == '\0' || (flags & ~REPLACE_KEY_MATERIAL) != 0)
        return INVALID_HANDLE_VALUE;
    const bool key = (flags & REPLACE_KEY_MATERIAL) != 0;
    const std::string replaced = WalkWrittenPath(ResolvePath(target)).file;
    if (replaced.empty())
        return INVALID_HANDLE_VALUE;
    if (struct stat info{}; ::stat(replaced.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return INVALID_HANDLE_VALUE;
    InstallSignalHandlers();
    const std::string folder = FolderOfHostPath(replaced);
    if (!key)
        RemoveOrphanedTemporaries(folder.c_str());

    std::string named;
    int fd = OpenUnnamed(folder);
    if (fd >= 0) {
        // Held from the start, so that a sweep never takes it once it has a name.
        ::flock(fd, LOCK_EX | LOCK_NB);
    } else {
        fd = OpenNamed(folder, key, named);
        if (fd < 0)
            return INVALID_HANDLE_VALUE;
    }
    return RegisterObject(std::make_shared<ReplacementObject>(fd, replaced, named, key));
}

BOOL CommitReplacementFile(HANDLE file) {
    const int injected = faults::FileCall();
    const std::shared_ptr<ReplacementObject> replacement = LookUp<ReplacementObject>(file);
    if (replacement == nullptr)
        return FALSE;
    // The handle is gone afterwards also when the commit fails.
    const bool committed =
        injected == 0 && !faults::ShouldFail(faults::Operation::Rename) && replacement->Commit();
    UnregisterObject(file);
    return committed ? TRUE : FALSE;
}

void AbandonReplacements() {
    Live& live = TheLive();
    std::lock_guard lock(live.mutex);
    for (ReplacementObject* replacement : live.replacements) {
        std::lock_guard own(replacement->mutex);
        replacement->Discard();
    }
}

DWORD RemoveOrphanedTemporaries(const char* folder) {
    if (folder == nullptr || folder[0] == '\0')
        return 0;
    const std::string host = ResolvePath(folder);
    DIR* directory = ::opendir(host.c_str());
    if (directory == nullptr)
        return 0;
    DWORD removed = 0;
    while (const dirent* entry = ::readdir(directory)) {
        if (!IsJobTemporaryName(entry->d_name))
            continue;
        const std::string path = host + "/" + entry->d_name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info {};
        // Only while this lock is held is the file surely nobody's; the name is checked
        // again under it, as another sweep may have replaced it meanwhile.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && NamesDescriptor(path, fd) &&
            ::unlink(path.c_str()) == 0) {
            file_log::Note(file_log::Kind::kUnlink, -1, path.c_str());
            ++removed;
        }
        ::close(fd);
    }
    ::closedir(directory);
    return removed;
}

void HoldJobIfTestAsks() {
    const char* path = TestSwitch("TANDRIX_TEST_JOB_HOLD");
    if (path == nullptr || path[0] == '\0')
        return;
    test_hooks::HoldJob([path] {
        const int fd = ::open(path, O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
    });
}

}  // namespace platform
