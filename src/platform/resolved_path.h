// What a path names once every link, "." and ".." on the way is followed: the one place that
// says where a file a path leads to really lies.
#pragma once

#include <string>

#include "platform/file_identity.h"

namespace platform {

struct ResolvedPath {
    // False when the path names nothing (a part missing, a dangling link, a loop).
    bool exists = false;
    // The whole path without links, "." or "..": an absolute host path.
    std::string path;
    bool regularFile = false;
    // The very file the path was resolved to (its file system and the file there), so that a
    // later open can tell whether it reached that file.
    FileIdentity file;
};

// path is a host path or a drive path (resolved through the drive table); a relative one is
// taken from the current folder. Not a call of the original platform; a port would use
// GetFinalPathNameByHandle.
ResolvedPath ResolveLinks(const char* path);

}  // namespace platform
