// Special folders, from the XDG base and user directories.
#pragma once

#include "platform/types.h"

namespace platform {

inline constexpr int CSIDL_DESKTOPDIRECTORY = 0x10;  // XDG_DESKTOP_DIR, else the home folder
inline constexpr int CSIDL_PERSONAL = 0x05;          // XDG_DOCUMENTS_DIR, else the home folder
inline constexpr int CSIDL_APPDATA = 0x1a;           // XDG_DATA_HOME (~/.local/share)

// Writes the folder (no trailing separator) into path, a buffer that must hold
// MAX_SPECIAL_PATH bytes. A folder longer than that, an unknown folder or a folder that
// create asks for and cannot be made answers FALSE with an empty text. With create the
// folder and its missing parents are made.
inline constexpr DWORD MAX_SPECIAL_PATH = 600;
BOOL SHGetSpecialFolderPathA(HWND owner, char* path, int folder, BOOL create);

}  // namespace platform
