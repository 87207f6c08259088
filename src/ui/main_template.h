// Dialog template 1006: the main window as a resource compiler would have made it.
#pragma once

#include "platform/window/dialog_template.h"

namespace tandrix {

const platform::DialogTemplate& MainDialogTemplate();

}  // namespace tandrix
