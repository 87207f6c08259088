/*
 * Works out the current user's folders from the environment, the password database and
 * user-dirs.dirs, and creates folders on request. The base folders go through BaseFolder, which
 * prefers an absolute variable and otherwise appends a fixed path to Home(). UserDirectory needs
 * both ConfigHome(), to find its file, and Home(), to fill in $HOME. Nothing is cached, so a
 * changed environment shows at the next call.
 */
#include "platform/user_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace platform::user_folders {
namespace {

// An XDG variable counts only when it holds an absolute path.
std::optional<std::string> AbsoluteVariable(char const* name) {
    char const* value = std::getenv(name);
    // An empty value fails the same test, as its first character is the terminator, and so counts
    // as unset.
    if (value == nullptr || value[0] != '/')
        return std::nullopt;
    return std::string(value);
}

std::string BaseFolder(char const* variable, char const* fallback) {
    if (std::optional<std::string> value = AbsoluteVariable(variable))
        return WithoutTrailingSeparators(*value);
    std::string const home = Home();
    return home.empty() ? std::string() : home + fallback;
}

}  // namespace

std::string WithoutTrailingSeparators(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string Home() {
    if (std::optional<std::string> home = AbsoluteVariable("HOME"))
        return WithoutTrailingSeparators(*home);
    if (passwd const* entry = ::getpwuid(::getuid());
        entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/') {
        return WithoutTrailingSeparators(entry->pw_dir);
    }
    return {};
}

std::string DataHome() {
    return BaseFolder("XDG_DATA_HOME", "/.local/share");
}

std::vector<std::string> DataDirs() {
    std::vector<std::string> folders;
    if (char const* value = std::getenv("XDG_DATA_DIRS")) {
        std::string const list = value;
        std::size_t start = 0;
        // Each pass takes one entry up to the next colon; after the last, start becomes size + 1
        // and the loop ends. "/a:b:/c/" gives "/a" and "/c".
        while (start <= list.size()) {
            std::size_t end = list.find(':', start);
            if (end == std::string::npos)
                end = list.size();
            // Relative entries are ignored, as the base-directory rules ask.
            if (end > start && list[start] == '/')
                folders.push_back(WithoutTrailingSeparators(list.substr(start, end - start)));
            start = end + 1;
        }
    }
    if (folders.empty())
        folders = {"/usr/local/share", "/usr/share"};
    return folders;
}

std::string ConfigHome() {
    return BaseFolder("XDG_CONFIG_HOME", "/.config");
}

std::string StateHome() {
    return BaseFolder("XDG_STATE_HOME", "/.local/state");
}

std::optional<std::string> UserDirectory(char const* key) {
    std::string const configHome = ConfigHome();
    if (configHome.empty())
        return std::nullopt;
    std::string const home = Home();
    std::ifstream file(configHome + "/user-dirs.dirs");
    std::string line;
    std::string const prefix = std::string(key) + "=";
    std::optional<std::string> found;
    // If the file could not be opened, the first getline fails and the answer is none.
    while (std::getline(file, line)) {
        std::size_t const start = line.find_first_not_of(" \t");
        // The prefix includes the "=", so a key that merely begins with this one does not match;
        // comment lines drop out here too.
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
            // An escaped quote is added to the value here and so does not reach the test that
            // closes it.
            if (c == '\\' && pos + 1 < line.size())
                c = line[++pos];
            raw.push_back(c);
        }
        if (!closed)
            continue;
        std::string value;
        // $HOME must be the whole value or be followed by a slash: "$HOMEX/a" is refused, while
        // "$HOME/Desktop" with home "/home/u" becomes "/home/u/Desktop".
        if (raw.compare(0, 5, "$HOME") == 0 && (raw.size() == 5 || raw[5] == '/')) {
            if (home.empty())
                continue;
            value = home + raw.substr(5);
        } else if (!raw.empty() && raw.front() == '/') {
            value = raw;
        } else {
            continue;
        }
        // Overwritten by each later usable line; an unusable one leaves the earlier result
        // standing.
        found = WithoutTrailingSeparators(value);
    }
    return found;
}

bool CreateFolders(std::string const& path) {
    if (path.empty())
        return false;
    // Starting at 1 skips the leading slash, which would give an empty first part. "/a/b/c" makes
    // "/a", "/a/b" and then "/a/b/c".
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string const part = slash == std::string::npos ? path : path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    // EEXIST is also what mkdir answers for a plain file of that name, so the end result is
    // checked. stat follows links: a link to a folder counts.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace platform::user_folders
