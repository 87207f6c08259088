// Removable and optical media mounted on this machine, for the drive table (drives.h).
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

namespace platform {

struct DiscoveredDrive {
    std::string mountPoint;  // host path of the mount, without a trailing separator
    UINT type = 0;           // DRIVE_REMOVABLE or DRIVE_CDROM (drives.h)
};

// The media in the order the kernel lists their mounts; each gets the next free letter from
// D: on. Called again on every rebuild of the drive table, as media come and go.
std::vector<DiscoveredDrive> DiscoverRemovableMedia();

}  // namespace platform
