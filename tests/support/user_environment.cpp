/*
 * Builds one list of environment changes for a user rooted in a test's folder, then either applies
 * it to this process or hands it out for a child. Both ways share the two helpers, so they name
 * the same folders.
 */
#include "support/user_environment.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace tandrix::test {

namespace {

UserFolders FoldersIn(const std::string& root) {
    // Only home is made here; data and config are mere paths until something creates them.
    UserFolders folders{root + "/home", root + "/data", root + "/config"};
    std::filesystem::create_directories(folders.home);
    return folders;
}

std::vector<EnvChange> ChangesFor(const UserFolders& folders) {
    std::vector<EnvChange> changes = {{"HOME", folders.home},
                                      {"XDG_DATA_HOME", folders.dataHome},
                                      {"XDG_CONFIG_HOME", folders.configHome}};
    for (const char* name :
         {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
        changes.emplace_back(name, std::nullopt);
    return changes;
}

}  // namespace

UserFolders UseUserEnvironment(const std::string& root) {
    const UserFolders folders = FoldersIn(root);
    for (const auto& [name, value] : ChangesFor(folders)) {
        // setenv and unsetenv change the whole process, so no other thread may be reading the
        // environment meanwhile.
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    return folders;
}

std::vector<EnvChange> UserEnvironmentIn(const std::string& root) {
    return ChangesFor(FoldersIn(root));
}

void AddDesktopAndDocuments(const UserFolders& folders) {
    std::filesystem::create_directories(folders.home + "/Desktop");
    std::filesystem::create_directories(folders.home + "/Documents");
    std::filesystem::create_directories(folders.configHome);
    // $HOME stays literal in the file. The temporary stream closes at the end of the statement.
    std::ofstream(folders.configHome + "/user-dirs.dirs")
        << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n";
}

}  // namespace tandrix::test
