#include "core/product_version.h"
#include "ui/about_box.h"
#include "ui/control_ids.h"

namespace tandrix {
namespace {

using namespace platform;

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// Template order is the tab order. The two address fields are read-only, borderless and
// out of the tab order: they read as text that can still be selected and copied.
constexpr DialogControl kControls[] = {
    {ControlClass::Static, -1, "", 5, 5, 20, 20, kChild | SS_ICON, 0, kProgramIcon},
    {ControlClass::Static, -1, "", 5, 40, 20, 20, kChild | SS_ICON, 0, kAboutIcon},
    {ControlClass::Static, -1, kProductTitle, 40, 5, 155, 8, kChild | SS_LEFT},
    {ControlClass::Static, -1, "XOR File Encrypter", 40, 18, 155, 8, kChild | SS_LEFT},
    {ControlClass::Edit, MailAddressEdit, "", 5, 80, 145, 12,
     kChild | ES_LEFT | ES_READONLY | ES_AUTOHSCROLL},
    {ControlClass::Button, MailButton, "EMail Us", 158, 79, 40, 14,
     kChild | WS_TABSTOP | BS_PUSHBUTTON},
    {ControlClass::Edit, SiteAddressEdit, "", 5, 100, 145, 12,
     kChild | ES_LEFT | ES_READONLY | ES_AUTOHSCROLL},
    {ControlClass::Button, SiteButton, "Go to Site", 158, 99, 40, 14,
     kChild | WS_TABSTOP | BS_PUSHBUTTON},
    {ControlClass::Edit, InfoTextEdit, "", 5, 118, 192, 53,
     kChild | WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL},
    // The height includes the drop-down list. CBS_SORT has no effect: the pages are inserted
    // at fixed positions.
    {ControlClass::ComboBox, PageCombo, "", 5, 208, 85, 97,
     kChild | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST | CBS_SORT},
    {ControlClass::Button, PageActionButton, "", 93, 208, 50, 14,
     kChild | WS_TABSTOP | BS_PUSHBUTTON},
    {ControlClass::Button, AboutCloseButton, "Close", 146, 208, 50, 14,
     kChild | WS_TABSTOP | BS_DEFPUSHBUTTON},
};

}  // namespace

// No system menu, so no close box; system-modal, which makes the box topmost.
const DialogTemplate kAboutTemplate = {
    kAboutDialogTemplate,
    WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_CENTER | DS_SYSMODAL | DS_SETFONT,
    0,
    0,
    0,
    200,
    226,
    "About Tandrix",
    "MS Sans Serif",
    8,
    1,
    kControls,
    sizeof kControls / sizeof kControls[0],
};

}  // namespace tandrix
