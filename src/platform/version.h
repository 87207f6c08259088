// The running system's version record and the system metrics the description reads.
//
// On Linux the record carries a platform of its own, VER_PLATFORM_LINUX: the kernel's
// release from uname in the version numbers (6.1.0 from "6.1.0-18-amd64") and the
// distribution's name from os-release (PRETTY_NAME, "Debian GNU/Linux 12 (bookworm)") in
// szCSDVersion. The extended fields stay 0.
#pragma once

#include <string_view>

#include "platform/types.h"

namespace platform {

inline constexpr DWORD VER_PLATFORM_WIN32s = 0;
inline constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
// Not a Windows platform: the value is ours and lies far from theirs.
inline constexpr DWORD VER_PLATFORM_LINUX = 0x4C00;

inline constexpr BYTE VER_NT_WORKSTATION = 1;
inline constexpr BYTE VER_NT_DOMAIN_CONTROLLER = 2;
inline constexpr BYTE VER_NT_SERVER = 3;
inline constexpr WORD VER_SUITE_PERSONAL = 0x0200;

struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize = 0;
    DWORD dwMajorVersion = 0;
    DWORD dwMinorVersion = 0;
    DWORD dwBuildNumber = 0;
    DWORD dwPlatformId = 0;
    char szCSDVersion[128] = {};
};

// The extended record begins with the basic one, so either can be handed over as the other.
struct OSVERSIONINFOEXA {
    DWORD dwOSVersionInfoSize = 0;
    DWORD dwMajorVersion = 0;
    DWORD dwMinorVersion = 0;
    DWORD dwBuildNumber = 0;
    DWORD dwPlatformId = 0;
    char szCSDVersion[128] = {};
    WORD wServicePackMajor = 0;
    WORD wServicePackMinor = 0;
    WORD wSuiteMask = 0;
    BYTE wProductType = 0;
    BYTE wReserved = 0;
};

static_assert(sizeof(OSVERSIONINFOA) == 148);
static_assert(sizeof(OSVERSIONINFOEXA) == 156);

// Fills the record whose dwOSVersionInfoSize is 148 (basic) or 156 (extended); any other
// size is refused with FALSE and the record untouched. On Linux: the kernel and distribution.
BOOL GetVersionExA(OSVERSIONINFOA* info);

inline constexpr int SM_TABLETPC = 86;
inline constexpr int SM_MEDIACENTER = 87;
// The metrics the description asks for; Linux has neither kind of edition, so both are 0,
// as is every metric this layer does not know.
int GetSystemMetrics(int index);

// The pieces of the Linux record, for tests: fills the version numbers and szCSDVersion
// from a kernel release text and the content of an os-release file.
void FillLinuxVersion(std::string_view release, std::string_view osRelease, OSVERSIONINFOEXA* info);

}  // namespace platform
