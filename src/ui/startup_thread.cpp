#include "ui/startup_thread.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "core/command_line.h"
#include "platform/process.h"
#include "platform/test_hooks.h"
#include "platform/unique_handle.h"
#include "ui/app_state.h"
#include "ui/control_ids.h"
#include "ui/input_presenter.h"
#include "ui/key_commands.h"

namespace tandrix {

namespace {

std::mutex openingMutex;
std::condition_variable openingChanged;
platform::HWND openedWindow = nullptr;
std::atomic<bool> startupFinished{false};
std::atomic<int> threadsRunning{0};

// The dialog manager already holds the thread's control calls back until the opening has
// returned; the thread also writes fields the opening writes (keyReady), so it waits for the
// opening itself.
void WaitForOpening(platform::HWND window) {
    std::unique_lock lock(openingMutex);
    openingChanged.wait(lock, [window] { return openedWindow == window; });
}

}  // namespace

void OpeningFinished(platform::HWND window) {
    {
        std::lock_guard lock(openingMutex);
        openedWindow = window;
    }
    openingChanged.notify_all();
}

bool LaunchStartupThread(platform::HWND window) {
    {
        std::lock_guard lock(openingMutex);
        openedWindow = nullptr;
    }
    threadsRunning.fetch_add(1);
    // The thread runs on by itself; only the handle is closed.
    const platform::UniqueHandle thread(platform::CreateThread(StartupThread, window, nullptr));
    if (!thread) {
        threadsRunning.fetch_sub(1);
        return false;
    }
    return true;
}

bool StartupFinished() {
    return startupFinished.load();
}

void SetStartupFinished(bool finished) {
    startupFinished.store(finished);
}

bool StartupThreadRunning() {
    return threadsRunning.load() != 0;
}

platform::DWORD StartupThread(void* parameter) {
    const auto window = static_cast<platform::HWND>(parameter);
    WaitForOpening(window);
    platform::test_hooks::StartupThreadBegins();

    StartupChooseKeySource(window);

    // A desktop or terminal passes the name as it was typed; the loader makes a drive path
    // its host path.
    PathText argument;
    if (GetArgument(1, argument) == kArgumentPresent)
        LoadInput(FromStartingFolder(std::string(argument.View())).c_str(), window);

    platform::CheckDlgButton(window, XorModeRadio + static_cast<int>(App().containerMode),
                             platform::BST_CHECKED);

    StartupCheckKeyStore(window);

    platform::SendMessageA(window, kStartupFinishedMessage, 0, 0);
    threadsRunning.fetch_sub(1);
    return 0;
}

}  // namespace tandrix
