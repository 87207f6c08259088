// The container type and the program as the desktop integration writes them into the user's
// desktop files (platform/desktop_integration.h).
#pragma once

#include "platform/desktop_integration.h"

namespace tandrix {

// Hands the container type to the desktop integration, whose registry carries over the
// association of known types only; the shell association does so before it writes.
void DescribeTypesToDesktop();

}  // namespace tandrix
