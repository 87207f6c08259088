/*
 * Reads one value of the current user's registry into the caller's buffer, which is emptied first
 * so that a failure at either step leaves an empty text.
 */
#include "system/desktop_path.h"

#include <cstdint>

#include "platform/registry.h"

namespace tandrix {

void GetDesktopPath(char* out) {
    out[0] = '\0';
    platform::HKEY key = nullptr;
    // KEY_READ would create the key if it were missing.
    if (platform::RegCreateKeyExA(platform::HKEY_CURRENT_USER,
                                  "Software\\Microsoft\\Windows\\CurrentVersion"
                                  "\\Explorer\\Shell Folders",
                                  0, nullptr, platform::REG_OPTION_NON_VOLATILE, platform::KEY_READ,
                                  nullptr, &key, nullptr) != platform::ERROR_SUCCESS) {
        return;
    }
    // Goes in as the room in out, so a longer value fails instead of running past it.
    std::uint32_t size = 600;  // the buffer's, then the text's
    if (platform::RegQueryValueExA(key, "Desktop", nullptr, nullptr,
                                   reinterpret_cast<platform::BYTE*>(out),
                                   &size) != platform::ERROR_SUCCESS) {
        // A failed query may have left bytes behind.
        out[0] = '\0';
    }
    platform::RegCloseKey(key);
}

}  // namespace tandrix
