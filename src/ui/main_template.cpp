/*
 * Describes the main window as constant data: a table of controls with class, identifier, caption,
 * position, size and styles, and a template that puts the frame and font around it. The shared
 * style sets come first, so that a row adds only what sets it apart. Controls that need a loaded
 * input start disabled, and UpdateControls enables them later by identifier. Positions and sizes
 * are in dialog units, which Windows scales by the dialogue's font, so a change of font resizes
 * the whole layout.
 */
#include "ui/main_template.h"

#include <iterator>

#include "core/product_version.h"
#include "ui/control_ids.h"

namespace tandrix {

namespace {

using platform::BS_AUTOCHECKBOX;
using platform::BS_AUTORADIOBUTTON;
using platform::BS_DEFPUSHBUTTON;
using platform::BS_GROUPBOX;
using platform::BS_PUSHBUTTON;
using platform::CBS_DROPDOWNLIST;
using platform::ControlClass;
using platform::DialogControl;
using platform::DWORD;
using platform::ES_AUTOHSCROLL;
using platform::ES_NUMBER;
using platform::ES_READONLY;
using platform::PBS_SMOOTH;
using platform::SS_ICON;
using platform::SS_LEFT;
using platform::WS_BORDER;
using platform::WS_CHILD;
using platform::WS_DISABLED;
using platform::WS_GROUP;
using platform::WS_TABSTOP;
using platform::WS_VISIBLE;
using platform::WS_VSCROLL;

// Styles are only ever added to this set, so a control that has to start hidden cannot be built on
// it and must spell out its own.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// The start state should agree with what UpdateControls works out while no input is loaded. The
// input edit, its Choose button, Help, About and Close go without it, as they are of use from the
// beginning.
constexpr DWORD kOff = WS_DISABLED;
// ES_AUTOHSCROLL lets the text run on past the visible width. Without it an edit takes no more
// typing once its box is full, which is too little for a long path.
constexpr DWORD kEdit = kChild | WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP;
// The button kinds share one field of the style and a button has just one of them. Check boxes,
// radio buttons and the default button therefore start from kChild and not from this set.
constexpr DWORD kPush = kChild | BS_PUSHBUTTON | WS_TABSTOP;
// The list offers a choice but no typing. In a row of this kind the height, such as 192 for the
// drives, covers the dropped list as well as the closed box.
constexpr DWORD kDropList = kChild | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
// It has no tab stop because it only draws a frame and a caption. The rows using it carry the
// identifier -1, which several rows share, so code cannot reach them through GetDlgItem.
constexpr DWORD kGroupBox = kChild | BS_GROUPBOX;

// Push buttons, check boxes, radio buttons and group boxes are all of this window class; only the
// style tells them apart.
constexpr ControlClass kButton = ControlClass::Button;
constexpr ControlClass kEditClass = ControlClass::Edit;
constexpr ControlClass kStatic = ControlClass::Static;

// Template order is the tab order. The key-source radio buttons take no tab stop: the arrow
// keys move within their group.
constexpr DialogControl kControls[] = {
    {kEditClass, InputPathEdit, "", 8, 11, 295, 13, kEdit, 0, 0},
    {kButton, ChooseInputButton, "Choose...", 306, 11, 35, 14, kPush, 0, 0},
    {kButton, XorModeRadio, "XOR (Simpler and more secure)", 8, 40, 123, 10,
     kChild | BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP | kOff, 0, 0},
    {kButton, ClassicModeRadio, "Classic (More user friendly but less secure)", 8, 53, 149, 10,
     kChild | BS_AUTORADIOBUTTON | WS_TABSTOP | kOff, 0, 0},
    {kButton, UseDescriptionCheck, "Use", 216, 38, 26, 10,
     kChild | BS_AUTOCHECKBOX | WS_TABSTOP | kOff, 0, 0},
    {kEditClass, DescriptionEdit, "", 169, 49, 172, 13, kEdit | kOff, 0, 0},
    {kButton, DriveKeyRadio, "Drive", 8, 84, 32, 11, kChild | BS_AUTORADIOBUTTON | WS_GROUP | kOff,
     0, 0},
    {kButton, FileKeyRadio, "File", 8, 104, 28, 11, kChild | BS_AUTORADIOBUTTON | kOff, 0, 0},
    {kButton, StringKeyRadio, "String", 8, 141, 32, 11, kChild | BS_AUTORADIOBUTTON | kOff, 0, 0},
    {ControlClass::ComboBox, KeyDriveCombo, "", 43, 83, 52, 192, kDropList | kOff, 0, 0},
    {ControlClass::ComboBox, KeyRingCombo, "", 98, 83, 205, 185, kDropList | kOff, 0, 0},
    {kButton, RefreshDrivesButton, "Refresh", 306, 83, 35, 14, kPush | kOff, 0, 0},
    {kEditClass, KeyFileEdit, "", 43, 102, 259, 14, kEdit | ES_READONLY | kOff, 0, 0},
    {kButton, ChooseKeyFileButton, "Choose...", 306, 102, 35, 14, kPush | kOff, 0, 0},
    {kEditClass, KeyBytesEdit, "", 69, 120, 53, 14, kEdit | ES_NUMBER | kOff, 0, 0},
    {kButton, SaveKeyNameCheck, "Save File Name", 151, 122, 65, 10,
     kChild | BS_AUTOCHECKBOX | WS_TABSTOP | kOff, 0, 0},
    {kButton, AnalyseButton, "Analyse", 218, 120, 38, 14, kPush | kOff, 0, 0},
    {kButton, CreateKeyButton, "Create", 260, 120, 38, 14, kPush | kOff, 0, 0},
    {kButton, KeyStoreButton, "KeyStore", 304, 120, 38, 14, kPush | kOff, 0, 0},
    // The key string is a secret, so it is masked like a password.
    {kEditClass, KeyStringEdit, "", 43, 139, 298, 14, kEdit | platform::ES_PASSWORD | kOff, 0, 0},
    {kButton, SameDirButton, "Same", 100, 170, 40, 14, kPush | kOff, 0, 0},
    {kButton, DesktopDirButton, "Desktop", 145, 170, 40, 14, kPush | kOff, 0, 0},
    {kButton, AddNameButton, "Add Name", 190, 170, 40, 14, kPush | kOff, 0, 0},
    {kEditClass, OutputDirEdit, "", 7, 187, 294, 13, kEdit | kOff, 0, 0},
    {kButton, BrowseOutputButton, "Browse...", 306, 186, 35, 14, kPush | kOff, 0, 0},
    {kButton, GoButton, "Decide!", 297, 214, 50, 14, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP | kOff,
     0, 0},
    {kButton, HelpButton, "Help", 86, 214, 50, 14, kPush, 0, 0},
    {kButton, AboutButton, "About", 33, 214, 50, 14, kPush, 0, 0},
    {kButton, CloseButton, "Close", 244, 214, 50, 14, kPush, 0, 0},
    {kStatic, -1, "", 5, 209, 21, 20, kChild | SS_ICON, 0, kProgramIcon},
    {kButton, -1, "File To EnCrypt/DeCrypt", 3, 1, 344, 27, kGroupBox, 0, 0},
    {kButton, -1, "Output Destination", 3, 162, 344, 42, kGroupBox, 0, 0},
    {kButton, -1, "Description", 163, 30, 184, 36, kGroupBox, 0, 0},
    {kButton, -1, "Key file", 3, 71, 344, 87, kGroupBox, 0, 0},
    {kStatic, -1, "Use", 49, 123, 15, 9, kChild | SS_LEFT | WS_GROUP, 0, 0},
    {kStatic, -1, "bytes.", 127, 123, 23, 9, kChild | SS_LEFT | WS_GROUP, 0, 0},
    {kButton, -1, "Mode", 3, 30, 157, 36, kGroupBox, 0, 0},
    // Without WS_VISIBLE: the bar shows only while a job runs.
    {ControlClass::ProgressBar, ProgressBar, "", 32, 214, 210, 14,
     WS_CHILD | PBS_SMOOTH | WS_BORDER, 0, 0},
};

// DS_CENTER places the window, so the origin stays 0, 0. DS_SETFONT makes the font entries count,
// and WS_EX_ACCEPTFILES lets files be dropped on the window. A control moved or added has to fit
// into 350 x 234: the go button ends at 297 + 50 = 347 and the icon at 209 + 20 = 229. The
// progress bar spans 32 to 242 in the row where About and Help span 33 to 136, so they cannot be
// shown together. The control count follows the table by itself.
constexpr platform::DialogTemplate kTemplate = {
    kMainDialogTemplate,
    platform::WS_POPUP | platform::WS_CAPTION | platform::WS_SYSMENU | platform::WS_MINIMIZEBOX |
        platform::DS_MODALFRAME | platform::DS_CENTER | platform::DS_SETFONT,
    platform::WS_EX_ACCEPTFILES,
    0,
    0,
    350,
    234,
    kProductTitle,
    "MS Sans Serif",
    8,
    1,
    kControls,
    std::size(kControls),
};

}  // namespace

// The template and the table it refers to are constants with static storage, so the reference
// stays valid until the process ends.
const platform::DialogTemplate& MainDialogTemplate() {
    return kTemplate;
}

}  // namespace tandrix
