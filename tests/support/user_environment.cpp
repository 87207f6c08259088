#include "support/user_environment.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace tandrix::test {

UserFolders UseUserEnvironment(const std::string& root) {
    UserFolders folders{root + "/home", root + "/data", root + "/config"};
    std::filesystem::create_directories(folders.home);
    ::setenv("HOME", folders.home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", folders.dataHome.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", folders.configHome.c_str(), 1);
    for (const char* name :
         {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
        ::unsetenv(name);
    return folders;
}

void AddDesktopAndDocuments(const UserFolders& folders) {
    std::filesystem::create_directories(folders.home + "/Desktop");
    std::filesystem::create_directories(folders.home + "/Documents");
    std::filesystem::create_directories(folders.configHome);
    std::ofstream(folders.configHome + "/user-dirs.dirs")
        << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n";
}

}  // namespace tandrix::test
