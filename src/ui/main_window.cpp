#include "ui/main_window.h"

namespace tandrix {

// The main window does not exist yet; without a window there is nothing to update.
void UpdateControls(platform::HWND) {}

}  // namespace tandrix
