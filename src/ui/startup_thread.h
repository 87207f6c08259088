// The thread that prepares the main window's first choices: the key source from the drive
// scan, the input named as the first argument, the mode, and the key store's state.
#pragma once

#include "platform/window/dialog.h"

namespace tandrix {

// Sent to the main window by the start-up thread as its last act, so that user commands
// held back meanwhile run on the window thread once it has finished.
inline constexpr platform::UINT kStartupFinishedMessage = platform::WM_USER + 0x100;

// Thread procedure; its parameter is the main window. Waits for the window's opening to
// finish before its first step.
platform::DWORD StartupThread(void* window);

// Called by the window thread during the opening: starts StartupThread for the window
// (CreateThread, its handle closed at once). False when no thread could be started.
bool LaunchStartupThread(platform::HWND window);

// Called by the window thread as the last opening step: lets the window's start-up thread go.
void OpeningFinished(platform::HWND window);

// Whether the window's start-up thread has finished (and the window has run the user actions
// held back meanwhile). Set by the window thread.
bool StartupFinished();
void SetStartupFinished(bool finished);

// Whether a start-up thread is still at work, also for a window that has closed.
bool StartupThreadRunning();

}  // namespace tandrix
