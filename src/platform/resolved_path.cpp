#include "platform/resolved_path.h"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include "platform/drives.h"

namespace platform {

ResolvedPath ResolveLinks(const char* path) {
    ResolvedPath resolved;
    const std::string host = ResolvePath(path);
    if (host.empty())
        return resolved;
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(host.c_str(), nullptr),
                                                           &std::free);
    if (!real)
        return resolved;
    struct stat info {};
    if (::stat(real.get(), &info) != 0)
        return resolved;
    resolved.exists = true;
    resolved.path = real.get();
    resolved.regularFile = S_ISREG(info.st_mode);
    resolved.device = static_cast<std::uint64_t>(info.st_dev);
    return resolved;
}

}  // namespace platform
