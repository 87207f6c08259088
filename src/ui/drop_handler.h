// Files dropped on the main window: an input, then a key file, then an input again; a path
// without any dot is a folder and becomes the output folder once an input is loaded.
#pragma once

#include <string>

#include "platform/window/dialog.h"

namespace tandrix {

// The first dropped item's whole path; further items of the same drop are ignored.
std::string FirstDroppedPath(platform::HDROP drop);

// What a drop of that path does.
void HandleDroppedPath(platform::HWND window, const std::string& path);

}  // namespace tandrix
