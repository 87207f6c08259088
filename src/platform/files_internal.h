// The file objects behind file handles, for the platform's own writers (replace_file.cpp).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/file_identity.h"
#include "platform/kernel_object.h"
#include "platform/link_trust.h"

namespace platform {

struct FileObject : KernelObject {
    FileObject(int descriptor, bool read, bool write)
        : fd(descriptor), canRead(read), canWrite(write) {}
    ~FileObject() override { ::close(fd); }
    FileObject(FileObject const&) = delete;
    FileObject& operator=(FileObject const&) = delete;

    int const fd;
    bool const canRead;
    bool const canWrite;
};

// The identity of the file that info describes (fstat or stat of it).
FileIdentity IdentityOfStat(const struct stat& info);

// Whether some handle, of this process or another, holds a lock on the file at the host
// path. A file that cannot be opened to ask is taken as free.
bool HeldByAnotherHandle(std::string const& hostPath);

// The folder part of a host path: "." for a bare name, "/" for a name in the root.
std::string FolderOfHostPath(std::string const& hostPath);

// Where writing to a host path lands: the file the symbolic links on the way lead to, in a
// folder made absolute and free of links. file is empty when the folder does not exist, the
// links never end (a loop), the path names no file ("..", a trailing slash), or a link on
// the way is refused, which refused then names.
struct WalkedPath {
    std::string file;
    std::optional<RefusedLink> refused;
};
WalkedPath WalkWrittenPath(const std::string& hostPath);

// Flushes the folder that holds the host path, so that a rename in it survives a power
// failure.
bool FlushFolderOf(std::string const& hostPath);

}  // namespace platform
