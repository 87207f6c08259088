// Loading an input as the window shows it: the refusal's prompt, the input's fields and the
// key file it names measured again.
#pragma once

#include "engine/input_loader.h"
#include "platform/types.h"

namespace tandrix {

// window is the main window, or null for the command-line pass, whose prompts go through the
// notice path. A drive path is taken to its host path here, once.
InputLoad LoadInput(const char* path, platform::HWND window);

// The part of LoadInput after the input has been read: shows what outcome asks for and
// measures the key again.
InputLoad PresentInput(const InputOutcome& outcome, platform::HWND window);

}  // namespace tandrix
