/*
 * Turns a version record into one line of text. DescribeSystem asks the source for the long record
 * and then, if that fails, for the short one; the platform id in the record picks how the name is
 * made. On the NT branch NtName gives the product and NtSuffix the edition, and the service-pack
 * text is appended last. The finished line is cut to the fixed limit before it is copied out, so
 * the caller's buffer needs no length argument.
 */
#include "system/system_description.h"

#include <cstring>
#include <string>

namespace tandrix {

namespace {

using platform::OSVERSIONINFOEXA;

// Version 5.1 alone does not settle the name, so the source's system metrics are asked as well.
// The tablet metric is tested first and wins when both are set.
std::string NtName(const OSVERSIONINFOEXA& info, const VersionSource& source) {
    const auto major = info.dwMajorVersion;
    const auto minor = info.dwMinorVersion;
    if (major == 5) {
        if (minor == 0)
            return "Windows 2000";
        if (minor == 1) {
            if (source.getSystemMetrics(platform::SM_TABLETPC) != 0) {
                return "Windows XP Tablet PC Edition";
            }
            if (source.getSystemMetrics(platform::SM_MEDIACENTER) != 0) {
                return "Windows XP Media Center Edition";
            }
            return "Windows XP";
        }
        if (minor == 2)
            return "Windows Server 2003 family";
        return "Unknown Window 2000";  // sic: the shipped text lacks the "s"
    }
    if (major == 6)
        return "Windows Vista";
    if (major == 4 && minor == 0)
        return "Windows NT 4.0";
    if (major == 3 && minor == 1)
        return "Windows NT 3.1";
    // The minor version is a plain number, so 3.5 arrives as 50 and 3.51 as 51.
    if (major == 3 && minor == 50)
        return "Windows NT 3.5";
    if (major == 3 && minor == 51)
        return "Windows NT 3.51";
    return "Unknown NT OS";
}

// An empty result means no suffix, and the caller then adds no blank either. The suite mask is
// looked at only for workstations whose major version is not 4.
std::string NtSuffix(const OSVERSIONINFOEXA& info) {
    switch (info.wProductType) {
        case platform::VER_NT_WORKSTATION:
            if (info.dwMajorVersion == 4)
                return "Workstation 4.0";
            if ((info.wSuiteMask & platform::VER_SUITE_PERSONAL) != 0)
                return "Home Edition";
            return "Professional";
        case platform::VER_NT_SERVER:
            return "Server";
        default:
            return {};
    }
}

// Major version 4 is shared with NT 4.0; the caller's switch on the platform id keeps the two
// apart, so 4.0 here is Windows 95.
std::string NineXName(const OSVERSIONINFOEXA& info) {
    if (info.dwMajorVersion != 4)
        return "Unknown 9x OS";
    switch (info.dwMinorVersion) {
        case 90:
            return "Windows Me";
        case 10:
            return "Windows 98";
        case 0:
            return "Windows 95";
        default:
            return "Unknown 9x OS";
    }
}

}  // namespace

void DescribeSystem(char* text, const VersionSource& source) {
    OSVERSIONINFOEXA info;
    // The size field tells the callee which of the two layouts it may fill, so it must be set
    // before each call.
    info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXA);
    bool extended = true;
    if (!source.getVersion(reinterpret_cast<platform::OSVERSIONINFOA*>(&info))) {
        extended = false;
        // Clears whatever the failed call left; the reset also wipes the size, which is why it is
        // set again afterwards, now to the short layout.
        info = OSVERSIONINFOEXA();
        info.dwOSVersionInfoSize = sizeof(platform::OSVERSIONINFOA);
        if (!source.getVersion(reinterpret_cast<platform::OSVERSIONINFOA*>(&info))) {
            info = OSVERSIONINFOEXA();
        }
    }
    // The service-pack text is read as at most 127 characters, terminated or not.
    const std::string servicePack(info.szCSDVersion,
                                  strnlen(info.szCSDVersion, sizeof info.szCSDVersion - 1));

    std::string description;
    switch (info.dwPlatformId) {
        case platform::VER_PLATFORM_WIN32_NT: {
            description = NtName(info, source);
            // Product type and suite mask exist only in the long record, so after the short query
            // no suffix is derived. For example, 5.1 on a workstation with the personal bit,
            // neither metric set and "Service Pack 2" gives "Windows XP Home Edition, Service Pack
            // 2".
            if (extended) {
                const std::string suffix = NtSuffix(info);
                if (!suffix.empty())
                    description += " " + suffix;
            }
            if (!servicePack.empty())
                description += ", " + servicePack;
            break;
        }
        case platform::VER_PLATFORM_WIN32_WINDOWS:
            description = NineXName(info);
            if (!servicePack.empty()) {
                // The letter sits behind a leading character: " A " after version 4.10 gives
                // "Windows 98 SE". A text of one character counts as having no letter and is
                // appended as it stands, without a separator.
                const char second = servicePack.size() > 1 ? servicePack[1] : '\0';
                if (second == 'A') {
                    description += " SE";
                } else if (second == 'C') {
                    description += " OSR2";
                } else {
                    description += servicePack;
                }
            }
            break;
        case platform::VER_PLATFORM_LINUX:
            // The kernel, then the distribution.
            description = "Linux " + std::to_string(info.dwMajorVersion) + "." +
                          std::to_string(info.dwMinorVersion) + "." +
                          std::to_string(info.dwBuildNumber);
            if (!servicePack.empty())
                description += ", " + servicePack;
            break;
        default:
            description = "Unknown OS";
    }
    // The limit is 31 for "Windows XP Media Center Edition", 13 for " Professional", 2 for the
    // comma and blank and 127 for the service pack, 173 in all.
    if (description.size() > kMaxSystemDescription)
        description.resize(kMaxSystemDescription);
    std::memcpy(text, description.c_str(), description.size() + 1);
}

void DescribeSystem(char* text) {
    // It captures nothing, so it converts to the plain function pointer VersionSource holds; it
    // also turns the platform's BOOL into a bool.
    constexpr auto getVersion = [](platform::OSVERSIONINFOA* info) {
        return platform::GetVersionExA(info) != platform::FALSE;
    };
    DescribeSystem(text, VersionSource{getVersion, platform::GetSystemMetrics});
}

}  // namespace tandrix
