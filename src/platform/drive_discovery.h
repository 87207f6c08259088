// Removable and optical media mounted on this machine, for the drive table (drives.h).
#pragma once

#include <string>
#include <string_view>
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

// The same from the text of a mountinfo file and a sysfs folder, so that a test can hand it
// a made-up machine.
std::vector<DiscoveredDrive> DiscoverRemovableMedia(std::string_view mountinfo,
                                                    const std::string& sysfsRoot);

// A mountinfo field with its octal escapes ("\040" for a blank) decoded.
std::string DecodeMountField(std::string_view field);

}  // namespace platform
