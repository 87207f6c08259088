// The main window's tooltip window, made at the opening and used by SetTooltip.
#pragma once

#include "platform/types.h"

namespace tandrix {

void SetTooltipWindow(platform::HWND tooltips);

}  // namespace tandrix
