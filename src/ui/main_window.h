// The main window's shared operations.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace tandrix {

// Recomputes which controls are enabled, the direction tooltips and the go button's caption.
void UpdateControls(platform::HWND window);

// Registers text as the tooltip of the window's control; the last text given is shown.
void SetTooltip(platform::HWND window, int controlId, const char* text);
void EnableControl(platform::HWND window, int controlId, bool enable);
// showCommand: SW_HIDE or SW_SHOW.
void ShowControl(platform::HWND window, int controlId, int showCommand);
// Moves the window into the topmost band (onTop 1) or back to the normal one, in place.
void SetTopmost(platform::HWND window, std::uint32_t onTop);

// Opens the main window as a modal dialog and answers the process's exit status when it has
// closed: 0, or non-zero when no window can be shown.
int OpenMainWindow();

}  // namespace tandrix
