// What a path names once every link, "." and ".." on the way is followed: the one place that
// says where a file a path leads to really lies.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct ResolvedPath {
    // False when the path names nothing (a part missing, a dangling link, a loop).
    bool exists = false;
    // The whole path without links, "." or "..": an absolute host path.
    std::string path;
    bool regularFile = false;
    // The file system the resolved path lies on, and the file there: taken from the very file
    // the path was resolved to, so that they tell whether a later open reached that file.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// path is a host path or a drive path (resolved through the drive table); a relative one is
// taken from the current folder. Not a call of the original platform; a port would use
// GetFinalPathNameByHandle.
ResolvedPath ResolveLinks(const char* path);

}  // namespace platform
