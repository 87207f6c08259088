/*
 * Builds the version record from two sources: the kernel release that uname reports and the text
 * of an os-release file. GetVersionExA gathers both, has FillLinuxVersion parse them into a full
 * local record, and copies out as many bytes as the caller's size field names. The parsing works
 * on text alone, so it can run without touching the system. A source that cannot be read counts as
 * empty text and leaves its fields at 0 or empty; the call still succeeds.
 */
#include "platform/version.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace platform {

namespace {

std::string ReadText(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A value of os-release: unquoted, or in double quotes (where a backslash takes the next
// character literally) or single quotes.
std::string Unquoted(std::string_view raw) {
    std::string value;
    char quote = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (quote == 0 && (c == '"' || c == '\'')) {
            quote = c;
        } else if (quote != 0 && c == quote) {
            // Closing a quote does not end the value: 'a'"b" gives ab. Only a blank, a tab or #
            // outside quotes ends it early.
            quote = 0;
        } else if (c == '\\' && quote != '\'' && i + 1 < raw.size()) {
            value += raw[++i];
        } else if (quote == 0 && (c == ' ' || c == '\t' || c == '#')) {
            break;
        } else {
            value += c;
        }
    }
    return value;
}

std::string OsReleaseValue(std::string_view content, std::string_view key) {
    std::string found;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string_view::npos)
            end = content.size();
        std::string_view line = content.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            line.remove_prefix(1);
        }
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // The = must follow the key directly, so VERSION does not match a VERSION_ID line.
        if (line.size() > key.size() && line.substr(0, key.size()) == key &&
            line[key.size()] == '=') {
            // No early return: when a key is assigned twice, the last line wins, even with an
            // empty value.
            found = Unquoted(line.substr(key.size() + 1));
        }
    }
    return found;
}

}  // namespace

void FillLinuxVersion(std::string_view release, std::string_view osRelease,
                      OSVERSIONINFOEXA* info) {
    info->dwPlatformId = VER_PLATFORM_LINUX;
    // Up to three numbers separated by dots, up to the first other character.
    DWORD* parts[] = {&info->dwMajorVersion, &info->dwMinorVersion, &info->dwBuildNumber};
    std::size_t i = 0;
    for (DWORD* part : parts) {
        *part = 0;
        // Parts after a stop are not written, so info should arrive with its numbers at 0, as
        // GetVersionExA's fresh record does. "6.8" sets 6 and 8 and leaves the build number alone.
        if (i >= release.size() || release[i] < '0' || release[i] > '9')
            break;
        std::uint64_t number = 0;
        while (i < release.size() && release[i] >= '0' && release[i] <= '9') {
            number = number * 10 + static_cast<std::uint64_t>(release[i] - '0');
            // Clamping at each digit keeps the 64-bit number from overflowing, however long the
            // run of digits.
            if (number > 0xFFFFFFFFu)
                number = 0xFFFFFFFFu;
            ++i;
        }
        *part = static_cast<DWORD>(number);
        if (i >= release.size() || release[i] != '.')
            break;
        ++i;
    }
    std::string name = OsReleaseValue(osRelease, "PRETTY_NAME");
    if (name.empty()) {
        name = OsReleaseValue(osRelease, "NAME");
        const std::string version = OsReleaseValue(osRelease, "VERSION");
        if (!name.empty() && !version.empty())
            name += " " + version;
    }
    // At most 127 bytes, leaving one for the terminator. If byte 127 continues a two-byte
    // character, n drops to 126 and the whole character goes.
    std::size_t n = std::min(name.size(), sizeof info->szCSDVersion - 1);
    // A name cut to fit is cut between characters, not inside one (UTF-8).
    if (n < name.size()) {
        while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(info->szCSDVersion, name.data(), n);
    info->szCSDVersion[n] = '\0';
}

BOOL GetVersionExA(OSVERSIONINFOA* info) {
    if (info == nullptr)
        return FALSE;
    const DWORD size = info->dwOSVersionInfoSize;
    if (size != sizeof(OSVERSIONINFOA) && size != sizeof(OSVERSIONINFOEXA))
        return FALSE;
    OSVERSIONINFOEXA record;
    // The copy below overwrites the caller's size field too, so the record must carry the same
    // value.
    record.dwOSVersionInfoSize = size;
    utsname names{};
    const std::string release = uname(&names) == 0 ? names.release : "";
    std::string osRelease = ReadText("/etc/os-release");
    if (osRelease.empty())
        osRelease = ReadText("/usr/lib/os-release");
    FillLinuxVersion(release, osRelease, &record);
    std::memcpy(static_cast<void*>(info), &record, size);
    return TRUE;
}

int GetSystemMetrics(int /*index*/) {
    return 0;
}

}  // namespace platform
