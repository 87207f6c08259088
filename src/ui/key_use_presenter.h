// The key-use record in the window: the question before a job whose key file already sealed
// another file.
#pragma once

#include "platform/types.h"

namespace tandrix {

// Asks whether to seal with a key file that already sealed another file; false when the user
// cancelled. A record that had to be set aside is noted first.
bool MaySealWithKey(platform::HWND window);

}  // namespace tandrix
