#include "platform/file_guard.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/drives.h"
#include "platform/fault_injection_internal.h"

namespace platform {

FileGuard GuardOf(const char* path) {
    const int injected = faults::FileCall();
    FileGuard guard;
    struct stat info {};
    if (path == nullptr || path[0] == '\0')
        return guard;
    const int fault = injected != 0 ? injected : faults::LookFault(path);
    if (fault != 0 || ::lstat(ResolvePath(path).c_str(), &info) != 0) {
        const int error = fault != 0 ? fault : errno;
        guard.cannotLook = error != ENOENT && error != ENOTDIR;
        if (guard.cannotLook)
            guard.reason = std::strerror(error);
        return guard;
    }
    guard.exists = true;
    guard.link = S_ISLNK(info.st_mode);
    guard.folder = S_ISDIR(info.st_mode);
    guard.regular = S_ISREG(info.st_mode);
    guard.ownedByUser = info.st_uid == ::geteuid();
    guard.ownedBySystem = info.st_uid == 0;
    // A group of the user's own (one account, one group, as most systems make them) lets in
    // nobody else; any other group that may write could hold other accounts.
    guard.othersMayWrite = (info.st_mode & S_IWOTH) != 0 ||
                           ((info.st_mode & S_IWGRP) != 0 && info.st_gid != ::getegid());
    guard.size = static_cast<std::uint64_t>(info.st_size);
    return guard;
}

}  // namespace platform
