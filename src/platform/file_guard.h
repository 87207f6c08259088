// Who may change a file or a folder: what a file that steers the key store is checked for
// before it is trusted. Not a call of the original platform; a port would read the owner and
// the access list (GetNamedSecurityInfo) and the reparse-point attribute.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct FileGuard {
    bool exists = false;
    bool link = false;  // a symbolic link, not followed
    bool folder = false;
    bool regular = false;
    bool ownedByUser = false;    // owned by the account this process runs as
    bool ownedBySystem = false;  // owned by the administrator (root)
    // Writable by other accounts: by everyone, or by a group that is not the user's own.
    bool othersMayWrite = false;
    std::uint64_t size = 0;
    // It could not be looked at for another reason than that nothing stands there (an I/O
    // error, a folder on the way that may not be searched): reason tells the system's words.
    bool cannotLook = false;
    std::string reason;
};

// What stands at path (a link is described, not followed). exists is false when nothing
// does, or it cannot be looked at (then cannotLook is set).
FileGuard GuardOf(const char* path);

}  // namespace platform
