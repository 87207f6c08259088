#include "ui/prompt_template.h"

#include "core/product_version.h"
#include "ui/control_ids.h"

namespace tandrix {
namespace {

using namespace platform;

// Template order: the two buttons, the icon, the message. Neither button is the default.
constexpr DialogControl kControls[] = {
    {ControlClass::Button, PromptButton1, "Yes", 46, 43, 200, 35,
     WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
    {ControlClass::Button, PromptButton2, "No", 46, 83, 200, 35,
     WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
    {ControlClass::Static, -1, "", 4, 4, 20, 20, WS_CHILD | WS_VISIBLE | SS_ICON, 0, kProgramIcon},
    {ControlClass::Edit, PromptTextEdit, "", 35, 3, 210, 34,
     WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_NOHIDESEL},
};

}  // namespace

// No system menu, so no close box; system-modal, which makes the box topmost by itself.
const DialogTemplate kPromptTemplate = {
    kPromptDialogTemplate,
    WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_CENTER | DS_SYSMODAL | DS_SETFONT,
    0,
    0,
    0,
    250,
    122,
    kProductTitle,
    "MS Sans Serif",
    8,
    1,
    kControls,
    sizeof kControls / sizeof kControls[0],
};

}  // namespace tandrix
