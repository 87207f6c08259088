// The drive table: letters for the host root and for removable and optical media.
//
// The table is built anew for every call that needs it, because media come and go while
// the program runs and the caller expects the answer of the moment.
#include "platform/drives.h"

#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/drive_discovery.h"
#include "platform/path_below.h"

namespace platform {
namespace {

struct Drive {
    char letter;
    std::string mountPoint;
    UINT type;
};

std::atomic<UINT> errorMode{0};

bool IsDrivePath(const char* path) {
    return path != nullptr && std::isalpha(static_cast<unsigned char>(path[0])) != 0 &&
           path[1] == ':';
}

char DriveLetter(const char* path) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
}

// Repeated separators become one and a trailing one goes, except for the root itself.
std::string NormaliseHostPath(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (char const c : path) {
        if (c == '/' && !out.empty() && out.back() == '/')
            continue;
        out.push_back(c);
    }
    if (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

std::optional<UINT> TypeFromName(std::string_view name) {
    std::string lower;
    for (char const c : name) lower.push_back(static_cast<char>(std::tolower(c)));
    if (lower == "fixed")
        return DRIVE_FIXED;
    if (lower == "removable")
        return DRIVE_REMOVABLE;
    if (lower == "cdrom")
        return DRIVE_CDROM;
    if (lower == "remote")
        return DRIVE_REMOTE;
    if (lower == "ramdisk")
        return DRIVE_RAMDISK;
    return std::nullopt;
}

void PutDrive(std::vector<Drive>& table, Drive drive) {
    for (Drive& existing : table) {
        if (existing.letter == drive.letter) {
            existing = std::move(drive);
            return;
        }
    }
    table.push_back(std::move(drive));
}

// "E=/media/me/STICK:removable;F=/mnt/cd:cdrom". The type follows the last colon and may be
// left out (fixed); an entry without a letter, an absolute path or a known type is skipped.
std::vector<Drive> ParseDriveVariable(std::string_view text) {
    std::vector<Drive> table;
    while (!text.empty()) {
        std::size_t const end = text.find(';');
        std::string_view entry = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        while (!entry.empty() && std::isspace(static_cast<unsigned char>(entry.front())))
            entry.remove_prefix(1);
        while (!entry.empty() && std::isspace(static_cast<unsigned char>(entry.back())))
            entry.remove_suffix(1);
        if (entry.size() < 3 || std::isalpha(static_cast<unsigned char>(entry[0])) == 0 ||
            entry[1] != '=')
            continue;
        std::string_view location = entry.substr(2);
        UINT type = DRIVE_FIXED;
        std::size_t const colon = location.rfind(':');
        if (colon != std::string_view::npos) {
            std::optional<UINT> const named = TypeFromName(location.substr(colon + 1));
            if (!named)
                continue;
            type = *named;
            location = location.substr(0, colon);
        }
        if (location.empty() || location.front() != '/')
            continue;
        PutDrive(table, Drive{static_cast<char>(std::toupper(static_cast<unsigned char>(entry[0]))),
                              NormaliseHostPath(location), type});
    }
    return table;
}

std::vector<Drive> BuildDriveTable() {
    if (char const* variable = std::getenv("TANDRIX_DRIVES"); variable != nullptr)
        return ParseDriveVariable(variable);
    std::vector<Drive> table{Drive{'C', "/", DRIVE_FIXED}};
    char next = 'D';
    for (DiscoveredDrive const& medium : DiscoverRemovableMedia()) {
        if (next > 'Z')
            break;
        if (medium.mountPoint.empty() || medium.mountPoint.front() != '/')
            continue;
        table.push_back(Drive{next++, NormaliseHostPath(medium.mountPoint), medium.type});
    }
    return table;
}

Drive const* FindDrive(std::vector<Drive> const& table, char letter) {
    for (Drive const& drive : table)
        if (drive.letter == letter)
            return &drive;
    return nullptr;
}

std::string CurrentDirectory() {
    std::string buffer(256, '\0');
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            return "/";
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(buffer.find('\0'));
    return buffer;
}

}  // namespace

DWORD GetLogicalDrives() {
    DWORD bits = 0;
    for (Drive const& drive : BuildDriveTable()) bits |= DWORD{1} << (drive.letter - 'A');
    return bits;
}

UINT GetDriveTypeA(const char* rootPath) {
    std::vector<Drive> const table = BuildDriveTable();
    if (IsDrivePath(rootPath)) {
        Drive const* drive = FindDrive(table, DriveLetter(rootPath));
        return drive != nullptr ? drive->type : DRIVE_NO_ROOT_DIR;
    }
    std::string path = rootPath != nullptr && rootPath[0] != '\0' ? rootPath : ".";
    if (path.front() != '/')
        path = CurrentDirectory() + "/" + path;
    path = NormaliseHostPath(path);
    // The mount with the longest mount point that holds the path is the one it lives on.
    Drive const* best = nullptr;
    for (Drive const& drive : table) {
        if (LiesUnder(path, drive.mountPoint) &&
            (best == nullptr || drive.mountPoint.size() > best->mountPoint.size()))
            best = &drive;
    }
    return best != nullptr ? best->type : DRIVE_FIXED;
}

bool DriveTableFromMounts() {
    return std::getenv("TANDRIX_DRIVES") == nullptr;
}

UINT SetErrorMode(UINT mode) {
    return errorMode.exchange(mode);
}

std::string ResolvePath(const char* path) {
    if (path == nullptr)
        return {};
    if (!IsDrivePath(path))
        return path;
    std::vector<Drive> const table = BuildDriveTable();
    char const letter = DriveLetter(path);
    std::string rest = path + 2;
    for (char& c : rest)
        if (c == '\\')
            c = '/';
    std::size_t const start = rest.find_first_not_of('/');
    rest = start == std::string::npos ? std::string{} : rest.substr(start);
    Drive const* drive = FindDrive(table, letter);
    // A letter without a drive becomes a path below a device file, which nothing can open or
    // create, so every call on it fails as on a missing drive.
    std::string base =
        drive != nullptr ? drive->mountPoint : std::string("/dev/null/no-drive-") + letter + ":";
    if (rest.empty())
        return base;
    if (base.back() != '/')
        base.push_back('/');
    return base + rest;
}

}  // namespace platform
