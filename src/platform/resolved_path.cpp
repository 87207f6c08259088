#include "platform/resolved_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/drives.h"
#include "platform/files_internal.h"

namespace platform {

namespace {

// The path the kernel holds for the open file: resolved by the same walk that reached it.
std::string PathOfDescriptor(int fd) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::string path(4096, '\0');
    const ssize_t length = ::readlink(link.c_str(), path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size() || path[0] != '/')
        return std::string();
    path.resize(static_cast<std::size_t>(length));
    return path;
}

std::string RealPath(const std::string& host) {
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(host.c_str(), nullptr),
                                                           &std::free);
    return real ? std::string(real.get()) : std::string();
}

}  // namespace

ResolvedPath ResolveLinks(const char* path) {
    ResolvedPath resolved;
    const std::string host = ResolvePath(path);
    if (host.empty())
        return resolved;
    // Opened once, without reading: the path and the identity are both of this one file,
    // whatever the links on the way lead to a moment later.
    const int file = ::open(host.c_str(), O_PATH | O_CLOEXEC);
    if (file < 0)
        return resolved;
    struct stat info {};
    const bool known = ::fstat(file, &info) == 0;
    std::string real = known ? PathOfDescriptor(file) : std::string();
    ::close(file);
    if (!known)
        return resolved;
    // Without /proc the name is resolved again; the identity stays the opened file's.
    if (real.empty())
        real = RealPath(host);
    if (real.empty())
        return resolved;
    resolved.exists = true;
    resolved.path = real;
    resolved.regularFile = S_ISREG(info.st_mode);
    resolved.file = IdentityOfStat(info);
    return resolved;
}

}  // namespace platform
