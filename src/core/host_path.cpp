/*
 * Turns a drive path into a host path through the platform's drives and returns other text
 * unchanged.
 */
#include "core/host_path.h"

#include <cctype>

#include "platform/drives.h"

namespace tandrix {

std::string HostPath(std::string_view given) {
    std::string path(given);
    if (path.size() < 2 || path[1] != ':' || std::isalpha(static_cast<unsigned char>(path[0])) == 0)
        return path;
    // Both 'e' and 'E' give 4, so bit 4 of the drive mask is tested.
    const int drive = std::toupper(static_cast<unsigned char>(path[0])) - 'A';
    if ((platform::GetLogicalDrives() & (1u << drive)) == 0)
        return path;
    return platform::ResolvePath(path.c_str());
}

}  // namespace tandrix
