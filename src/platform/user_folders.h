// The current user's folders by the XDG base-directory and user-directory rules: the one
// place that reads HOME, the XDG variables and user-dirs.dirs, and makes per-user folders.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform::user_folders {

// HOME when it holds an absolute path, else the password entry's home folder, without
// trailing separators. Empty when neither is known: no folder is ever guessed, so nothing is
// written into the root folder of a user without a home.
std::string Home();

// An XDG base directory: the variable when it holds an absolute path, else the fallback
// ("/.local/share") under the home folder. Empty when neither is known.
std::string DataHome();
std::string ConfigHome();
std::string StateHome();

// The system's data folders, in their order of preference: the absolute paths in
// XDG_DATA_DIRS, or /usr/local/share and /usr/share when it names none.
std::vector<std::string> DataDirs();

// A folder from the XDG user-directory file (ConfigHome()/user-dirs.dirs), whose lines read
// XDG_DESKTOP_DIR="$HOME/Desktop". A value is "$HOME" followed by a path, or an absolute
// path; backslashes escape the next character; the last line for a key counts. None when
// the file has no usable line for key.
std::optional<std::string> UserDirectory(char const* key);

// Creates the folder and its missing parents, private to the user (0700) as XDG asks for
// the folders it names. True when the folder exists afterwards.
bool CreateFolders(std::string const& path);

// The path without trailing separators; the root folder stays "/".
std::string WithoutTrailingSeparators(std::string path);

}  // namespace platform::user_folders
