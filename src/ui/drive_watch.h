// The main window's watch over removable media: a medium mounted or unmounted while the
// window is open updates the drive and key-ring lists by itself (FollowKeyDrives), once the
// window is idle: the start-up thread has finished, no job is active and no prompt or other
// dialog of the window is open. Until then the change waits; several changes are applied
// as one.
#pragma once

#include "platform/window/dialog.h"

namespace tandrix {

// Sent to the main window by the watch's thread after each change of the mount table.
inline constexpr platform::UINT kMountsChangedMessage = platform::WM_USER + 0x101;

// Window thread, at the opening: starts watching for the window. Without a watch (no mount
// table, no thread) the lists change only through their commands, as before.
void StartDriveWatch(platform::HWND window);
// Window thread, once the window's dialog has returned: ends the watch and waits for its
// thread, which may have been waiting for the window thread until then.
void EndDriveWatch();

// kMountsChangedMessage: a change waits to be applied.
void NoteMountChange();
// Called after each message the window has handled, when no other message of the window is
// being handled around it: applies a waiting change if the window is idle.
void ApplyMountChangeWhenIdle(platform::HWND window);

// Whether a change waits for the window to become idle; any thread may ask.
bool MountChangeWaiting();

}  // namespace tandrix
