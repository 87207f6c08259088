// Removable and optical media mounted on this machine, for the drive table (drives.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/mount_table.h"
#include "platform/types.h"

namespace platform {

struct DiscoveredDrive {
    std::string mountPoint;  // host path of the mount, without a trailing separator
    UINT type = 0;           // DRIVE_REMOVABLE or DRIVE_CDROM (drives.h)
};

// The media in the order the kernel lists their mounts (drives.h gives them their letters).
// Called again on every rebuild of the drive table, as media come and go. A test build may
// have it read a made-up machine instead (test_hooks.h).
std::vector<DiscoveredDrive> DiscoverRemovableMedia();

// The same from the text of a mountinfo file and a sysfs folder, so that a test can hand it
// a made-up machine. A mount is removable when its block device, or any device its
// device-mapper device is built on (slaves/, all the way down), has "removable" set or sits
// below a USB, MMC or SDIO device (eMMC excepted); optical when that is an sr device or the
// file system is iso9660 or udf. For a file system on an anonymous device number (major 0:
// btrfs) the device is the one the mount's source names.
std::vector<DiscoveredDrive> DiscoverRemovableMedia(std::string_view mountinfo,
                                                    const std::string& sysfsRoot);

}  // namespace platform
