// The backend: which one draws the windows, whether a display is there, and loading the Qt
// module the first time the program asks for a window.
#include <dlfcn.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/process.h"
#include "platform/window/dialog_manager_internal.h"

namespace platform::window {

bool Backend::ShellOpen(const std::string& target) {
    return SpawnDesktopOpener(target);
}

void RegisterBackend(Backend* backend) {
    std::lock_guard lock(TheModel().backendMutex);
    TheModel().backend = backend;
}

Backend* CurrentBackend() {
    std::lock_guard lock(TheModel().backendMutex);
    return TheModel().backend;
}

void SetNoDisplay(bool noDisplay) {
    std::lock_guard lock(TheModel().backendMutex);
    TheModel().noDisplay = noDisplay;
}

bool NoDisplay() {
    std::lock_guard lock(TheModel().backendMutex);
    return TheModel().noDisplay;
}

}  // namespace platform::window

namespace platform {

using namespace platform::window;

namespace {

// The program's windows are drawn by a backend in a module of its own beside the program, so
// that a run that opens no window (the batch run) never loads the window toolkit. A backend
// linked into the executable (the tests') makes this unnecessary.
constexpr char kBackendModule[] = "tandrix-qt.so";

void LoadBackendModule() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (CurrentBackend() != nullptr)
            return;
        char program[4096];
        const DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
        if (length == 0 || length >= sizeof program)
            return;
        std::string path(program, length);
        path.erase(path.rfind('/') + 1);
        path += kBackendModule;
        // The module's static initialiser registers its backend; the module stays loaded.
        if (::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) == nullptr)
            std::fprintf(stderr, "tandrix: cannot load the window system: %s\n", ::dlerror());
    });
}

}  // namespace

bool WindowSystemAvailable() {
    LoadBackendModule();
    Backend* backend = CurrentBackend();
    return backend != nullptr && !NoDisplay() && backend->Available();
}

}  // namespace platform
