// The main window's commands, by control identifier.
#pragma once

#include "platform/window/dialog.h"

namespace tandrix {

// WM_COMMAND: the control is the low word of wParam, its notification the high word.
void OnCommand(platform::HWND window, platform::WPARAM wParam);

// The about box, with the window as its owner; refused while a job is under way or the box
// is open.
void OnAboutButton(platform::HWND window);

}  // namespace tandrix
