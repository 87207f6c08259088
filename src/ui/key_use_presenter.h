// The key-use record in the window: the question before a job whose key file already sealed
// another file.
#pragma once

#include "keys/key_use_record.h"
#include "platform/types.h"

namespace tandrix {

// Notes a record that had to be set aside.
void ShowKeyUseNotice(const KeyUseCheck& check, platform::HWND window);

// Asks whether to seal with a key file that already sealed another file; false when the user
// cancelled. True without a question for any other check.
bool MaySealWithKey(const KeyUseCheck& check, platform::HWND window);

}  // namespace tandrix
