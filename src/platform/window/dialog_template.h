// Dialog templates as C++ data: what a resource compiler would have made of a dialog script.
//
// Positions and sizes are in dialog units (a quarter of the template font's average character
// width across, an eighth of its height down). The dialog manager turns them into pixels with
// the base units of the template's font on the backend that draws the dialog.
#pragma once

#include <cstddef>

#include "platform/types.h"

namespace platform {

// Window styles, for dialogs and controls.
inline constexpr DWORD WS_OVERLAPPED = 0x00000000u;
inline constexpr DWORD WS_POPUP = 0x80000000u;
inline constexpr DWORD WS_CHILD = 0x40000000u;
inline constexpr DWORD WS_MINIMIZE = 0x20000000u;
inline constexpr DWORD WS_VISIBLE = 0x10000000u;
inline constexpr DWORD WS_DISABLED = 0x08000000u;
inline constexpr DWORD WS_CAPTION = 0x00C00000u;
inline constexpr DWORD WS_BORDER = 0x00800000u;
inline constexpr DWORD WS_DLGFRAME = 0x00400000u;
inline constexpr DWORD WS_VSCROLL = 0x00200000u;
inline constexpr DWORD WS_HSCROLL = 0x00100000u;
inline constexpr DWORD WS_SYSMENU = 0x00080000u;
inline constexpr DWORD WS_THICKFRAME = 0x00040000u;
inline constexpr DWORD WS_GROUP = 0x00020000u;
inline constexpr DWORD WS_TABSTOP = 0x00010000u;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000u;  // on a top-level window
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000u;  // on a top-level window

// Extended window styles.
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008u;
inline constexpr DWORD WS_EX_ACCEPTFILES = 0x00000010u;

// Dialog styles.
inline constexpr DWORD DS_SYSMODAL = 0x0002u;  // topmost from the start
inline constexpr DWORD DS_SETFONT = 0x0040u;   // the template names its font
inline constexpr DWORD DS_MODALFRAME = 0x0080u;
inline constexpr DWORD DS_CENTER = 0x0800u;  // centred on the screen

// Button styles (the low four bits are the kind of button).
inline constexpr DWORD BS_PUSHBUTTON = 0x0u;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x1u;
inline constexpr DWORD BS_CHECKBOX = 0x2u;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x3u;
inline constexpr DWORD BS_RADIOBUTTON = 0x4u;
inline constexpr DWORD BS_GROUPBOX = 0x7u;
inline constexpr DWORD BS_AUTORADIOBUTTON = 0x9u;
inline constexpr DWORD BS_TYPEMASK = 0xFu;

// Edit styles.
inline constexpr DWORD ES_LEFT = 0x0000u;
inline constexpr DWORD ES_MULTILINE = 0x0004u;
inline constexpr DWORD ES_PASSWORD = 0x0020u;  // shows every character as a mask
inline constexpr DWORD ES_AUTOVSCROLL = 0x0040u;
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080u;
inline constexpr DWORD ES_NOHIDESEL = 0x0100u;
inline constexpr DWORD ES_READONLY = 0x0800u;
inline constexpr DWORD ES_NUMBER = 0x2000u;  // digits only

// Static styles.
inline constexpr DWORD SS_LEFT = 0x0u;
inline constexpr DWORD SS_ICON = 0x3u;
inline constexpr DWORD SS_TYPEMASK = 0x1Fu;

// Combo box styles.
inline constexpr DWORD CBS_DROPDOWNLIST = 0x0003u;
inline constexpr DWORD CBS_SORT = 0x0100u;

// Progress bar styles.
inline constexpr DWORD PBS_SMOOTH = 0x01u;

// The kind of window a template control creates. The spelled-out class names of the original
// platform are accepted by CreateWindowExA only for the tooltip window.
enum class ControlClass {
    Button,       // push buttons, check boxes, radio buttons, group boxes
    Edit,         // single- and multi-line edits
    Static,       // labels and icons
    ComboBox,     // drop-down lists
    ProgressBar,  // "msctls_progress32"
};

// One control of a template. Identifier -1 stands for a control that is never addressed
// (labels, icons, group boxes). A control is shown when its style has WS_VISIBLE and enabled
// unless it has WS_DISABLED, as a resource compiler's templates say.
struct DialogControl {
    ControlClass kind = ControlClass::Static;
    int id = -1;
    const char* text = "";  // caption or initial text; ignored for icons
    short x = 0;
    short y = 0;
    short cx = 0;
    short cy = 0;
    DWORD style = 0;       // WS_*, BS_*, ES_*, SS_*, CBS_*, PBS_* bits
    DWORD exStyle = 0;     // WS_EX_* bits
    int iconResource = 0;  // SS_ICON: the icon's resource number (500, 501, 502)
};

// A whole dialog. Controls are listed in template order, which is the tab order.
struct DialogTemplate {
    int resourceId = 0;  // the number DialogBoxParamA is given (MAKEINTRESOURCEA)
    DWORD style = 0;     // WS_*, DS_*
    DWORD exStyle = 0;   // WS_EX_*
    short x = 0;
    short y = 0;
    short cx = 0;
    short cy = 0;
    const char* title = "";
    const char* fontFace = "MS Sans Serif";
    int fontPoints = 8;
    int fontCharset = 1;  // DEFAULT_CHARSET
    const DialogControl* controls = nullptr;
    std::size_t controlCount = 0;
};

// Makes a template known under its resource number, so that DialogBoxParamA can find it.
// Registering the same template again is harmless; a different template under a number
// already taken replaces it. Safe from any thread.
void RegisterDialogTemplate(const DialogTemplate* dialogTemplate);
// The template registered under that number, or null.
const DialogTemplate* FindDialogTemplate(int resourceId);

}  // namespace platform
