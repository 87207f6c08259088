// The one way an input enters the application state: a plain file or a container.
#pragma once

#include "platform/types.h"

namespace tandrix {

// window is the main window, or null for the command-line pass.
void LoadInput(const char* path, platform::HWND window);

}  // namespace tandrix
