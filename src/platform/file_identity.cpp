/*
 * Takes a FileIdentity from one fstat, reached through a File or through a handle looked up first.
 * A closed file, an unknown handle or a failed fstat gives the default identity, whose known stays
 * false, so SameFile and SameFileState refuse it.
 */
#include "platform/file_identity.h"

#include <sys/stat.h>

#include <memory>

#include "platform/files_internal.h"
#include "platform/kernel_object.h"

namespace platform {

FileIdentity IdentityOfStat(const struct stat& info) {
    FileIdentity identity;
    identity.known = true;
    identity.device = static_cast<std::uint64_t>(info.st_dev);
    identity.inode = static_cast<std::uint64_t>(info.st_ino);
    identity.size = static_cast<std::uint64_t>(info.st_size);
    // One count of nanoseconds: 2 s and 5 ns become 2'000'000'005.
    identity.modified =
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    return identity;
}

FileIdentity IdentityOfFile(const File& file) {
    struct stat info {};
    if (!file.IsOpen() || ::fstat(file.Descriptor(), &info) != 0)
        return FileIdentity();
    return IdentityOfStat(info);
}

FileIdentity IdentityOfHandle(HANDLE file) {
    const std::shared_ptr<FileObject> object = LookUp<FileObject>(file);
    struct stat info {};
    if (object == nullptr || ::fstat(object->fd, &info) != 0)
        return FileIdentity();
    return IdentityOfStat(info);
}

}  // namespace platform
