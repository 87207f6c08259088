// The question before a key file that a container or a key ring names outside its place
// (keys/key_place.h) becomes the key.
#pragma once

#include <string>

#include "keys/key_place.h"
#include "platform/types.h"

namespace tandrix {

// Asks question; "Use it" makes the resolved file keySpec, "Choose another" leaves keySpec
// empty, so that the key file measured next is none. Without a window (the command-line
// pass) nothing is asked, and without a display the question is only written out: the file
// is not taken. Answers whether the user took it.
bool AskAboutOutsideKey(const std::string& question, const KeyPlace& place, platform::HWND window);

}  // namespace tandrix
