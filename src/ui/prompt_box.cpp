#include "ui/prompt_box.h"

#include <cstdio>

namespace tandrix {

// Without a window system a prompt can only be written out; it is taken as acknowledged.
int ShowPrompt(const char* text, const char*, const char*, bool, platform::HWND) {
    std::fprintf(stderr, "%s\n", text);
    return 1;
}

void OpenHelp() {}

}  // namespace tandrix
