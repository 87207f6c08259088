// The file objects behind file handles, for the platform's own writers (replace_file.cpp).
#pragma once

#include <unistd.h>

#include <string>

#include "platform/kernel_object.h"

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

// Whether some handle, of this process or another, holds a lock on the file at the host
// path. A file that cannot be opened to ask is taken as free.
bool HeldByAnotherHandle(std::string const& hostPath);

// The folder part of a host path: "." for a bare name, "/" for a name in the root.
std::string FolderOfHostPath(std::string const& hostPath);

// Flushes the folder that holds the host path, so that a rename in it survives a power
// failure.
bool FlushFolderOf(std::string const& hostPath);

}  // namespace platform
