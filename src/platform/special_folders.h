// Special folders, from the XDG base and user directories.
#pragma once

#include "platform/types.h"

namespace platform {

inline constexpr int CSIDL_DESKTOPDIRECTORY = 0x10;
inline constexpr int CSIDL_PERSONAL = 0x05;  // documents
inline constexpr int CSIDL_APPDATA = 0x1a;

// Writes the folder (no trailing separator) into path, a buffer of at least 260 bytes;
// MAX_SPECIAL_PATH bytes are used when the folder is longer.
inline constexpr DWORD MAX_SPECIAL_PATH = 600;
BOOL SHGetSpecialFolderPathA(HWND owner, char* path, int folder, BOOL create);

}  // namespace platform
