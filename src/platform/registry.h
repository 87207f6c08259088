// Registry services over an in-memory store with three roots.
//
// Nothing is kept beyond the process: the store starts empty at every start. Two parts of it
// are tied to the Linux desktop (docs/platform.md, "Registry"):
// - the per-user key "Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders"
//   answers "Desktop" with the XDG desktop folder;
// - the file associations of the known types (desktop_integration.h; the layer that owns
//   the product sets them) are carried over to the user's XDG MIME database, desktop
//   entries and icons whenever their values are written.
//
// Writes under HKEY_LOCAL_MACHINE are refused unless the process runs as root, as a user
// without administrator rights is refused on Windows. HKEY_CLASSES_ROOT takes the user's
// own classes and so accepts writes.
#pragma once

#include "platform/types.h"

namespace platform {

struct RegistryKey;
using HKEY = RegistryKey*;
using LSTATUS = LONG;
using REGSAM = DWORD;
struct SECURITY_ATTRIBUTES;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(std::uintptr_t{0x80000000u});
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(std::uintptr_t{0x80000001u});
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(std::uintptr_t{0x80000002u});

// Results.
inline constexpr LSTATUS ERROR_SUCCESS = 0;
inline constexpr LSTATUS ERROR_FILE_NOT_FOUND = 2;
inline constexpr LSTATUS ERROR_ACCESS_DENIED = 5;
inline constexpr LSTATUS ERROR_INVALID_HANDLE = 6;
inline constexpr LSTATUS ERROR_INVALID_PARAMETER = 87;
inline constexpr LSTATUS ERROR_MORE_DATA = 234;

// Access rights.
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM KEY_READ = 0x00020019;
inline constexpr REGSAM KEY_WRITE = 0x00020006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

// Options of RegCreateKeyExA. The store lives in memory, so both kinds of key end with
// the process.
inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0x0;
inline constexpr DWORD REG_OPTION_VOLATILE = 0x1;

// Dispositions answered by RegCreateKeyExA.
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Value types.
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;

// The keys live in this process's memory alone (see above), not in a system registry.
// Opens subKey under key (a root or an open key), creating every missing key along the
// path; key names are separated by '\' and compared without regard to ASCII letter case.
// A null or empty subKey opens key itself. Reserved must be 0, keyClass null and options one
// of the two above. Creating a key needs the right to write under its root, and so does
// opening one with any right beyond KEY_READ; otherwise ERROR_ACCESS_DENIED and no key.
LSTATUS RegCreateKeyExA(HKEY key, const char* subKey, DWORD reserved, char* keyClass, DWORD options,
                        REGSAM access, const SECURITY_ATTRIBUTES* security, HKEY* result,
                        DWORD* disposition);

// Sets the named value (null or "" for the key's default value). For REG_SZ the text is
// the given bytes up to the first zero byte, so a size with or without the terminator stores
// the same text. Needs KEY_SET_VALUE on the key.
LSTATUS RegSetValueExA(HKEY key, const char* valueName, DWORD reserved, DWORD type,
                       const BYTE* data, DWORD size);

// Reads the named value. size holds the buffer's size in bytes and receives the value's
// size (for REG_SZ the text and its terminator); a buffer that is too small gets nothing and
// the answer ERROR_MORE_DATA. Null data asks for the size only. Needs KEY_QUERY_VALUE.
LSTATUS RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                         DWORD* size);

// Closes an open key; closing a root does nothing.
LSTATUS RegCloseKey(HKEY key);

}  // namespace platform
