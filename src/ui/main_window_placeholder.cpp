#include <cstdio>

#include "ui/main_window.h"

namespace tandrix {

// Until the main window is built, a run without a batch job can only say so.
int OpenMainWindow() {
    std::fprintf(stderr, "tandrix: the main window is not available in this build\n");
    return 5;
}

}  // namespace tandrix
