/*
 * Answers a question about the program before any state is set up. Otherwise it sets the instance
 * and directories, which must precede the options, and opens the window only if ApplyCommandLine
 * returns.
 */
#include "app/startup.h"

#include <cstdio>
#include <optional>
#include <string>

#include "app/option_pass.h"
#include "core/directories.h"
#include "core/exit_status.h"
#include "platform/process.h"
#include "ui/app_state.h"
#include "ui/main_window.h"

namespace tandrix {

void StartProgram() {
    if (const std::optional<std::string> information = InformationAsked()) {
        std::fputs(information->c_str(), stdout);
        platform::ExitProcess(kExitSuccess);
    }
    App().instanceHandle = platform::GetModuleHandleA(nullptr);
    LocateDirectories(App());
    ApplyCommandLine();
    platform::ExitProcess(static_cast<platform::UINT>(OpenMainWindow()));
}

}  // namespace tandrix
