/*
 * Points the shared application state at a program folder below root and overwrites
 * TANDRIX_DRIVES; both changes outlast the call until something resets them.
 */
#include "support/installed_program.h"

#include <stdlib.h>

#include <filesystem>

#include "platform/process.h"
#include "ui/app_state.h"

namespace tandrix::test {

void UseInstalledProgram(const std::string& root) {
    std::filesystem::create_directories(root + "/program");
    ::setenv("TANDRIX_DRIVES", "C=/:fixed", 1);
    AppState& app = App();
    app.instanceHandle = platform::GetModuleHandleA(nullptr);
    app.programDir = root + "/program/";
    app.dataDir = root + "/program/";
}

}  // namespace tandrix::test
