// Special folders from the XDG base directories and the XDG user directories, in place of
// the folders a Windows profile keeps.
#include "platform/special_folders.h"

#include <cstring>
#include <optional>
#include <string>

#include "platform/user_folders.h"

namespace platform {

BOOL SHGetSpecialFolderPathA(HWND /*owner*/, char* path, int folder, BOOL create) {
    if (path == nullptr)
        return FALSE;
    path[0] = '\0';
    std::string result;
    switch (folder) {
        case CSIDL_APPDATA:
            result = user_folders::DataHome();
            break;
        case CSIDL_PERSONAL:
            result =
                user_folders::UserDirectory("XDG_DOCUMENTS_DIR").value_or(user_folders::Home());
            break;
        case CSIDL_DESKTOPDIRECTORY:
            result = user_folders::UserDirectory("XDG_DESKTOP_DIR").value_or(user_folders::Home());
            break;
        default:
            return FALSE;
    }
    // Without a home folder only a folder an XDG variable names is known; none is guessed.
    if (result.empty())
        return FALSE;
    // A folder too long for the buffer is refused, never cut into the name of another.
    if (result.size() + 1 > MAX_SPECIAL_PATH)
        return FALSE;
    if (create != FALSE && !user_folders::CreateFolders(result))
        return FALSE;
    std::memcpy(path, result.c_str(), result.size() + 1);
    return TRUE;
}

}  // namespace platform
