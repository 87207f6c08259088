// The Analyse button: the rating of the key file shown in KeyFileEdit, told to the user.
#pragma once

#include "platform/types.h"

namespace tandrix {

void RateKeyFile(platform::HWND window);

}  // namespace tandrix
