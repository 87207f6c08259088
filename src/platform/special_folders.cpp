// Special folders from the XDG base directories and the XDG user directories, in place of
// the folders a Windows profile keeps.
#include "platform/special_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

namespace platform {
namespace {

std::string HomeFolder() {
    if (char const* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return home;
    if (passwd const* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;
    return "/";
}

// An XDG base-directory variable counts only when it holds an absolute path.
std::optional<std::string> AbsoluteVariable(char const* name) {
    char const* value = std::getenv(name);
    if (value == nullptr || value[0] != '/')
        return std::nullopt;
    return std::string(value);
}

std::string WithoutTrailingSeparators(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Looks up key in user-dirs.dirs, whose lines read XDG_DESKTOP_DIR="$HOME/Desktop". A value
// is "$HOME" followed by a path, or an absolute path; backslashes escape the next character.
std::optional<std::string> UserDirectory(char const* key, std::string const& home) {
    std::string const config =
        AbsoluteVariable("XDG_CONFIG_HOME").value_or(home + "/.config") + "/user-dirs.dirs";
    std::ifstream file(config);
    std::string line;
    std::string const prefix = std::string(key) + "=";
    std::optional<std::string> found;
    while (std::getline(file, line)) {
        std::size_t const start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, prefix.size(), prefix) != 0)
            continue;
        std::size_t pos = start + prefix.size();
        if (pos >= line.size() || line[pos] != '"')
            continue;
        ++pos;
        std::string raw;
        bool closed = false;
        for (; pos < line.size(); ++pos) {
            char c = line[pos];
            if (c == '"') {
                closed = true;
                break;
            }
            if (c == '\\' && pos + 1 < line.size())
                c = line[++pos];
            raw.push_back(c);
        }
        if (!closed)
            continue;
        std::string value;
        if (raw.compare(0, 5, "$HOME") == 0 && (raw.size() == 5 || raw[5] == '/')) {
            value = home + raw.substr(5);
        } else if (!raw.empty() && raw.front() == '/') {
            value = raw;
        } else {
            continue;
        }
        found = WithoutTrailingSeparators(value);  // the last line for a key counts
    }
    return found;
}

// Creates the folder and any missing parents, private to the user as XDG asks.
bool CreateFolders(std::string const& path) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string const part = slash == std::string::npos ? path : path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

BOOL SHGetSpecialFolderPathA(HWND /*owner*/, char* path, int folder, BOOL create) {
    if (path == nullptr)
        return FALSE;
    path[0] = '\0';
    std::string const home = WithoutTrailingSeparators(HomeFolder());
    std::string result;
    switch (folder) {
        case CSIDL_APPDATA:
            result = AbsoluteVariable("XDG_DATA_HOME").value_or(home + "/.local/share");
            break;
        case CSIDL_PERSONAL:
            result = UserDirectory("XDG_DOCUMENTS_DIR", home).value_or(home);
            break;
        case CSIDL_DESKTOPDIRECTORY:
            result = UserDirectory("XDG_DESKTOP_DIR", home).value_or(home);
            break;
        default:
            return FALSE;
    }
    result = WithoutTrailingSeparators(result);
    // A folder too long for the buffer is refused, never cut into the name of another.
    if (result.size() + 1 > MAX_SPECIAL_PATH)
        return FALSE;
    if (create != FALSE && !CreateFolders(result))
        return FALSE;
    std::memcpy(path, result.c_str(), result.size() + 1);
    return TRUE;
}

}  // namespace platform
