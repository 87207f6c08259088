// The desktop folder, as the per-user shell-folders key records it.
#pragma once

namespace tandrix {

// The shell-folders key answers the XDG desktop folder (platform/registry.h).
// Writes the desktop folder's path (at most 599 characters, normally without a trailing
// separator) into out, a buffer of 600 bytes or more; the empty text when it cannot be read.
void GetDesktopPath(char* out);

}  // namespace tandrix
