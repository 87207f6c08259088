/*
 * Answers a help request and exits before any other step; otherwise stores the instance handle,
 * locates the directories, applies the command line and exits with the main window's status.
 */
#include "core/startup.h"

#include <cstdio>

#include "core/app_state.h"
#include "core/command_line.h"
#include "core/exit_status.h"
#include "platform/process.h"
#include "ui/main_window.h"

namespace tandrix {

void StartProgram() {
    if (HelpAsked()) {
        std::fputs(UsageText().c_str(), stdout);
        platform::ExitProcess(kExitSuccess);
    }
    App().instanceHandle = platform::GetModuleHandleA(nullptr);
    LocateDirectories();
    ApplyCommandLine();
    platform::ExitProcess(static_cast<platform::UINT>(OpenMainWindow()));
}

}  // namespace tandrix
