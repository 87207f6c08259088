// Notices: prompts whose first answer acknowledges and whose second, "Quit Tandrix", closes
// the main window, or ends the process at once when there is none (the command-line pass).
#pragma once

#include <string>
#include <string_view>

#include "platform/types.h"

namespace tandrix {

void ShowNotice(const std::string& text, bool smallText, platform::HWND window);

// A path too long for its field: refused, since a cut path would name another file.
void ShowPathTooLong(std::string_view path, platform::HWND window);

}  // namespace tandrix
