/*
 * Asks lstat about the resolved host path; it does not follow a final link, so dangling links
 * count.
 */
#include "platform/name_taken.h"

#include <sys/stat.h>

#include <string>

#include "platform/drives.h"

namespace platform {

bool NameIsTaken(const char* path) {
    if (path == nullptr || path[0] == '\0')
        return false;
    const std::string hostPath = ResolvePath(path);
    struct stat info {};
    return ::lstat(hostPath.c_str(), &info) == 0;
}

}  // namespace platform
