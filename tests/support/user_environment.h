// A user's environment inside a test's folder, so that nothing reaches the real home folder
// and helper programs answer the same way on every desktop.
#pragma once

#include <string>
#include <vector>

#include "support/program_runner.h"

namespace tandrix::test {

struct UserFolders {
    std::string home;        // root/home, made
    std::string dataHome;    // root/data
    std::string configHome;  // root/config
};

// Points HOME, XDG_DATA_HOME and XDG_CONFIG_HOME at root/home, root/data and root/config,
// makes the home folder and unsets the variables that name a desktop session.
UserFolders UseUserEnvironment(const std::string& root);

// The same user environment in root as changes for a child's environment, leaving this
// process's own as it is; makes the home folder.
std::vector<EnvChange> UserEnvironmentIn(const std::string& root);

// Gives the home folder Desktop and Documents folders, named in config/user-dirs.dirs.
void AddDesktopAndDocuments(const UserFolders& folders);

}  // namespace tandrix::test
