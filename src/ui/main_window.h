// The main window's shared operations.
#pragma once

#include "platform/types.h"

namespace tandrix {

// Recomputes which controls are enabled, the direction tooltips and the go button's caption.
void UpdateControls(platform::HWND window);

// Opens the main window as a modal dialog and answers the process's exit status when it has
// closed: 0, or non-zero when no window can be shown.
int OpenMainWindow();

}  // namespace tandrix
