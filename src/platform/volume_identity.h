// Which medium a folder is on, told by what survives unplugging and plugging it in again: the
// file system's UUID (a vfat stick's volume serial, as /dev/disk/by-uuid names it) and the
// folder's path from that file system's root. Device and inode numbers are no such mark: a
// stick comes back as sdc where it was sdb, and vfat makes up its inode numbers at each mount.
// Not calls of the original platform; a port would use GetVolumeNameForVolumeMountPoint and
// the volume GUID path.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Where the links named by file system UUID live.
inline constexpr char kVolumesByUuid[] = "/dev/disk/by-uuid";

struct VolumeIdentity {
    // Empty for a file system that has none (tmpfs, an overlay, the root of some containers):
    // the folder can then only be known by its path.
    std::string uuid;
    std::string pathInVolume;  // the folder's path from the file system's root ("/" for it)
    std::string mountPoint;    // where the file system holding it is mounted now
    std::string fsType;
};

// The medium folder is on; an empty identity (no mount point) when folder does not exist.
// A test build may have it read a made-up mount table and by-uuid folder (test_hooks.h).
VolumeIdentity VolumeOf(const std::string& folder);

// Where the folder pathInVolume of the file system uuid is now, at whatever mount point:
// empty when that file system is not mounted, or the folder is not on it; a folder that may
// be there but cannot be looked at (an I/O error, a folder on the way that may not be
// searched) is told apart: then cannotLook, and reason in the system's words.
struct VolumeFolder {
    std::string folder;
    bool cannotLook = false;
    std::string reason;
};
VolumeFolder LookForFolderOnVolume(const std::string& uuid, const std::string& pathInVolume);

// The same from the text of a mountinfo file and a by-uuid folder.
VolumeIdentity VolumeOf(const std::string& folder, std::string_view mountinfo,
                        const std::string& byUuid);
VolumeFolder LookForFolderOnVolume(const std::string& uuid, const std::string& pathInVolume,
                                   std::string_view mountinfo, const std::string& byUuid);
// Only the folder of that.
std::string FolderOnVolume(const std::string& uuid, const std::string& pathInVolume,
                           std::string_view mountinfo, const std::string& byUuid);

}  // namespace platform
