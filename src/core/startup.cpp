#include "core/startup.h"

#include "core/app_state.h"
#include "core/command_line.h"
#include "platform/process.h"
#include "ui/main_window.h"

namespace tandrix {

void StartProgram() {
    App().instanceHandle = platform::GetModuleHandleA(nullptr);
    LocateDirectories();
    ApplyCommandLine();
    platform::ExitProcess(static_cast<platform::UINT>(OpenMainWindow()));
}

}  // namespace tandrix
