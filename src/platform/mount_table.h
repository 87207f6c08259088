// The kernel's table of this process's mounts, read and split into its fields, for the drive
// table (drive_discovery.h) and for telling which medium a folder is on (volume_identity.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The kernel's table of this process's mounts.
inline constexpr char kMountTable[] = "/proc/self/mountinfo";

// One line of the table: ID PARENT MAJOR:MINOR ROOT MOUNTPOINT OPTIONS [OPTIONAL...] - FSTYPE
// SOURCE SUPER, its paths decoded.
struct MountEntry {
    std::string majorMinor;
    std::string root;  // the mounted folder's path from its file system's root
    std::string mountPoint;
    std::string fsType;
    std::string source;
};

// The entries in the kernel's order (a later mount over the same point comes later); lines
// that are not whole are left out.
std::vector<MountEntry> ParseMountTable(std::string_view mountinfo);

// The text of the table, or of the made-up one a test set (test_hooks.h).
std::string ReadMountTable();

// A mountinfo field with its octal escapes ("\040" for a blank) decoded.
std::string DecodeMountField(std::string_view field);

}  // namespace platform
