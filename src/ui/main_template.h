// Dialog template 1006: the main window as a resource compiler would have made it.
#pragma once

#include "platform/window/dialog_template.h"

namespace tandrix {

// Edit style that shows every character as a mask, for secrets typed into the window.
inline constexpr platform::DWORD kMaskedEditStyle = 0x0020u;

const platform::DialogTemplate& MainDialogTemplate();

}  // namespace tandrix
