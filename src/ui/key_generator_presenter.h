// The Create Key button: a random "KeyFile.txt" written into the output folder and selected.
#pragma once

#include "platform/types.h"

namespace tandrix {

void GenerateKey(platform::HWND window);

}  // namespace tandrix
