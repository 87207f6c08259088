// The main window's shared operations.
#pragma once

#include "platform/types.h"

namespace tandrix {

// Recomputes which controls are enabled, the direction tooltips and the go button's caption.
void UpdateControls(platform::HWND window);

}  // namespace tandrix
