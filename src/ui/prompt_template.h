// Dialog template 1601, the prompt box.
#pragma once

#include "platform/window/dialog_template.h"

namespace tandrix {

extern const platform::DialogTemplate kPromptTemplate;

}  // namespace tandrix
