// What tells one file from another, and one state of a file from a later one. Not a call of
// the original platform; a port would use GetFileInformationByHandle (volume serial number,
// file index, size, last write time).
#pragma once

#include <cstdint>

#include "platform/file.h"
#include "platform/types.h"

namespace platform {

struct FileIdentity {
    // False for a handle that is no open file: such an identity matches no other.
    bool known = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    // The last change of the file's bytes, in nanoseconds: a rewrite that keeps the size.
    std::int64_t modified = 0;

    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file open behind file (fstat).
FileIdentity IdentityOfHandle(HANDLE file);
FileIdentity IdentityOfFile(const File& file);

// Whether two identities are known and name one file in one state.
inline bool SameFileState(const FileIdentity& a, const FileIdentity& b) {
    return a.known && b.known && a == b;
}

// Whether two identities are known and name one file, whatever its state.
inline bool SameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.known && b.known && a.device == b.device && a.inode == b.inode;
}

}  // namespace platform
