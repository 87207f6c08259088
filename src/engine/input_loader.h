// The one way an input enters the application state: a plain file or a container.
#pragma once

#include "platform/types.h"

namespace tandrix {

// What became of an input: loaded, or refused and why.
enum class InputLoad {
    kLoaded,
    kShown,     // refused with a prompt that says why
    kEmpty,     // a plain file without bytes, turned down without a prompt
    kTooLarge,  // a plain file of 4 GiB or more, turned down without a prompt
};

// window is the main window, or null for the command-line pass. A drive path is taken to its
// host path here, once.
InputLoad LoadInput(const char* path, platform::HWND window);

}  // namespace tandrix
