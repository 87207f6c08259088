// Drive letters over the host's mounts. C: is the host root; removable and optical media get
// letters from D: on. TANDRIX_DRIVES replaces the table, for example
// "E=/media/me/STICK:removable;F=/mnt/cd:cdrom;C=/:fixed".
#pragma once

#include <string>

#include "platform/types.h"

namespace platform {

inline constexpr UINT DRIVE_UNKNOWN = 0;
inline constexpr UINT DRIVE_NO_ROOT_DIR = 1;
inline constexpr UINT DRIVE_REMOVABLE = 2;
inline constexpr UINT DRIVE_FIXED = 3;
inline constexpr UINT DRIVE_REMOTE = 4;
inline constexpr UINT DRIVE_CDROM = 5;
inline constexpr UINT DRIVE_RAMDISK = 6;

inline constexpr UINT SEM_FAILCRITICALERRORS = 0x1;
inline constexpr UINT SEM_NOOPENFILEERRORBOX = 0x8000;

// Bit n set: drive letter 'A' + n exists in the drive table above (letters given to mounts).
DWORD GetLogicalDrives();
// Type of a drive root ("E:/", "E:\") or of the mount that holds any host path.
UINT GetDriveTypeA(const char* rootPath);
// Answers the previous mode. Linux shows no system error boxes; the mode is only kept.
UINT SetErrorMode(UINT mode);

// Whether the drive table is the host's mounts; false while TANDRIX_DRIVES replaces it, whose
// roots may be plain folders of one file system.
bool DriveTableFromMounts();

// The host path for a program path: drive paths through the table, both separators;
// every other path unchanged. Used by every call that takes a path.
std::string ResolvePath(const char* path);

}  // namespace platform
