// Where a path enters the program from the user, a key ring or a container.
#pragma once

#include <string>
#include <string_view>

namespace tandrix {

// The host path for a path as given: a drive path ("E:\x\a.txt", "E:/x/a.txt") through the
// drive table, with both separators; every other text unchanged, and so is a drive path
// whose letter has no drive (every call on it fails as on a missing drive). Applied once,
// where the path is given, so that a name joined to the answer later stays one literal name
// and is never read as a path again.
std::string HostPath(std::string_view given);

}  // namespace tandrix
