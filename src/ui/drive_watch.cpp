#include "ui/drive_watch.h"

#include <atomic>
#include <memory>

#include "platform/mount_watch.h"
#include "ui/job_control.h"
#include "ui/key_ring_presenter.h"
#include "ui/main_window.h"
#include "ui/startup_thread.h"

namespace tandrix {

namespace {

// Started and ended by the window thread.
std::unique_ptr<platform::MountWatch> watch;
std::atomic<bool> changeWaiting{false};

bool WindowIdle(platform::HWND window) {
    // A prompt or any other dialog the window owns disables it while it is open.
    return StartupFinished() && !JobActive() &&
           platform::IsWindowEnabled(window) != platform::FALSE;
}

}  // namespace

void StartDriveWatch(platform::HWND window) {
    changeWaiting.store(false);
    // The message is carried to the window thread and waits there until the window handles
    // it, so the watch's thread never touches the window's state itself.
    watch = platform::MountWatch::Start(
        [window] { platform::SendMessageA(window, kMountsChangedMessage, 0, 0); });
}

void EndDriveWatch() {
    watch.reset();
    changeWaiting.store(false);
}

void NoteMountChange() {
    changeWaiting.store(true);
}

void ApplyMountChangeWhenIdle(platform::HWND window) {
    if (!changeWaiting.load() || !WindowIdle(window))
        return;
    changeWaiting.store(false);
    FollowKeyDrives(window);
    UpdateControls(window);
}

bool MountChangeWaiting() {
    return changeWaiting.load();
}

}  // namespace tandrix
