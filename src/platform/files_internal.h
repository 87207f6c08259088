// The file objects behind file handles, for the platform's own writers (replace_file.cpp).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/file.h"
#include "platform/file_identity.h"
#include "platform/kernel_object.h"
#include "platform/link_trust.h"
#include "platform/system_error.h"
#include "platform/types.h"

namespace platform {

struct FileObject : KernelObject {
    explicit FileObject(File opened)
        : file(std::move(opened)),
          fd(file.Descriptor()),
          canRead(file.CanRead()),
          canWrite(file.CanWrite()) {}
    FileObject(int descriptor, bool read, bool write) : FileObject(File(descriptor, read, write)) {}
    FileObject(FileObject const&) = delete;
    FileObject& operator=(FileObject const&) = delete;

    File file;
    // The file's, for the calls that have no method of File.
    int const fd;
    bool const canRead;
    bool const canWrite;
};

// The file of a handle that a read or write of count bytes at buffer goes to; null when the
// handle is none or the buffer is missing.
std::shared_ptr<FileObject> TransferTarget(HANDLE file, const void* buffer, DWORD count);

// What a handle call answers for error: TRUE for none, otherwise FALSE with the reason left
// in errno, as the calls they stand for leave it for GetLastError.
BOOL Answer(const SystemError& error);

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
