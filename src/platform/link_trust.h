// Symbolic links that another account may have planted on the way to a file the program
// writes. The replace helper follows links itself, so the kernel's protected_symlinks never
// guards it; the program applies that rule on its own, whatever the switch says. Not a call
// of the original platform, whose files have no symbolic links.
#pragma once

#include <optional>
#include <string>

namespace platform {

// A link that is not followed, and the name of the account that owns it (its number when the
// password file does not know it).
struct RefusedLink {
    std::string path;
    std::string owner;
};

// The first symbolic link that writing to path would follow (the name itself or a folder on
// the way) and that sits in a sticky folder others may write to (group or world), owned by
// neither this process's user nor that folder's owner. nullopt when there is none.
std::optional<RefusedLink> FindRefusedLink(const char* path);

}  // namespace platform
