// The dialog manager's calls on windows and controls.
//
// A null or stale window stands for "no window" (the batch run, the command-line pass, a
// dialog that has closed): every call on it does nothing and answers 0 (or FALSE).
//
// Threads. The thread that runs a modal dialog is the window thread while it does. A call
// made on any other thread is carried to the window thread, carried out there in the order
// the calls were made, and the caller waits for its result. A call that addresses a dialog
// (or one of its controls) whose WM_INITDIALOG has not yet returned waits until it has. While
// no dialog is open, a call is carried out on the caller's own thread.
//
// A dialog procedure is written as on the original platform:
//
//     INT_PTR Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
//         switch (message) {
//             case WM_INITDIALOG: ...; return TRUE;      // focus the first tab stop
//             case WM_COMMAND: switch (LOWORD(wParam)) { case IDOK: EndDialog(dialog, 1); }
//                              return TRUE;
//         }
//         return FALSE;                                  // default handling
//     }
//
// and run with DialogBoxParamA(instance, MAKEINTRESOURCEA(id), owner, Proc, parameter) after
// RegisterDialogTemplate (dialog_template.h).
#pragma once

#include <cstdint>

#include "platform/types.h"
#include "platform/window/dialog_template.h"

namespace platform {

// Further handles of the window system. Their values are only compared and passed along.
struct Menu;
using HMENU = Menu*;
struct GdiObject;
using HGDIOBJ = GdiObject*;
using HFONT = HGDIOBJ;
struct DropInfo;
using HDROP = DropInfo*;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;

using DLGPROC = INT_PTR (*)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
using TIMERPROC = void (*)(HWND window, UINT message, UINT_PTR id, DWORD time);

// A resource number in the place of a name.
inline const char* MAKEINTRESOURCEA(int id) {
    return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(static_cast<WORD>(id)));
}
inline constexpr WORD LOWORD(std::uintptr_t value) {
    return static_cast<WORD>(value & 0xFFFF);
}
inline constexpr WORD HIWORD(std::uintptr_t value) {
    return static_cast<WORD>((value >> 16) & 0xFFFF);
}
inline constexpr WPARAM MAKEWPARAM(WORD low, WORD high) {
    return static_cast<WPARAM>(low) | (static_cast<WPARAM>(high) << 16);
}
inline constexpr LPARAM MAKELPARAM(WORD low, WORD high) {
    return static_cast<LPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}

struct RECT {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
};

// Messages.
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_SETFONT = 0x0030;  // wParam the font, lParam redraw
inline constexpr UINT WM_GETFONT = 0x0031;
inline constexpr UINT WM_INITDIALOG = 0x0110;  // wParam the focus control, lParam the parameter
inline constexpr UINT WM_COMMAND = 0x0111;     // wParam MAKEWPARAM(id, code), lParam control
inline constexpr UINT WM_SYSCOMMAND = 0x0112;  // wParam the command
inline constexpr UINT WM_TIMER = 0x0113;       // wParam the timer identifier
inline constexpr UINT WM_DROPFILES = 0x0233;   // wParam the HDROP
inline constexpr UINT WM_USER = 0x0400;

// Button messages.
inline constexpr UINT BM_GETCHECK = 0x00F0;
inline constexpr UINT BM_SETCHECK = 0x00F1;
inline constexpr UINT BM_CLICK = 0x00F5;

// Combo box messages. Indexes are 0-based; CB_ERR answers a bad index or no selection.
inline constexpr UINT CB_ADDSTRING = 0x0143;  // lParam text; answers the new index
inline constexpr UINT CB_GETCOUNT = 0x0146;
inline constexpr UINT CB_GETCURSEL = 0x0147;
inline constexpr UINT CB_GETLBTEXT = 0x0148;     // wParam index, lParam buffer
inline constexpr UINT CB_GETLBTEXTLEN = 0x0149;  // wParam index
inline constexpr UINT CB_INSERTSTRING = 0x014A;  // wParam index (-1: at the end), lParam text
inline constexpr UINT CB_RESETCONTENT = 0x014B;
inline constexpr UINT CB_SETCURSEL = 0x014E;  // wParam index (-1: none)
inline constexpr LRESULT CB_ERR = -1;

// Progress bar messages.
inline constexpr UINT PBM_SETRANGE = WM_USER + 1;  // lParam MAKELPARAM(min, max)
inline constexpr UINT PBM_SETPOS = WM_USER + 2;    // wParam the position; answers the old one
inline constexpr UINT PBM_GETPOS = WM_USER + 8;

// Tooltip window messages and records.
inline constexpr UINT TTM_ADDTOOLA = WM_USER + 4;  // lParam a TOOLINFOA
inline constexpr UINT TTF_IDISHWND = 0x0001;       // uId is the control's window
inline constexpr UINT TTF_SUBCLASS = 0x0010;       // the tooltip watches the control itself
inline constexpr DWORD TTS_ALWAYSTIP = 0x01;
// The original record is 44 bytes on its 32-bit platform; cbSize is not checked here.
struct TOOLINFOA {
    UINT cbSize = 0;
    UINT uFlags = 0;
    HWND hwnd = nullptr;  // the tool's owner
    UINT_PTR uId = 0;     // with TTF_IDISHWND: the control's HWND
    RECT rect;
    HINSTANCE hinst = nullptr;
    char* lpszText = nullptr;
    LPARAM lParam = 0;
    void* lpReserved = nullptr;
};
inline constexpr const char* TOOLTIPS_CLASSA = "Tooltips_class32";
inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// Notification codes, the high word of WM_COMMAND's wParam.
inline constexpr WORD BN_CLICKED = 0;
inline constexpr WORD EN_SETFOCUS = 0x0100;
inline constexpr WORD EN_KILLFOCUS = 0x0200;
inline constexpr WORD EN_CHANGE = 0x0300;
inline constexpr WORD CBN_SELCHANGE = 1;
inline constexpr WORD CBN_SETFOCUS = 3;
inline constexpr WORD CBN_KILLFOCUS = 4;
inline constexpr WORD CBN_DROPDOWN = 7;
inline constexpr WORD CBN_CLOSEUP = 8;

// Command identifiers the dialog manager itself sends.
inline constexpr int IDOK = 1;      // Enter, when no default button is defined
inline constexpr int IDCANCEL = 2;  // Esc, the close box, Alt+F4

// System commands (compare wParam & 0xFFF0), and system-menu entries.
inline constexpr UINT SC_SIZE = 0xF000;
inline constexpr UINT SC_MOVE = 0xF010;
inline constexpr UINT SC_MINIMIZE = 0xF020;
inline constexpr UINT SC_MAXIMIZE = 0xF030;
inline constexpr UINT SC_CLOSE = 0xF060;
inline constexpr UINT SC_RESTORE = 0xF120;
inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_SEPARATOR = 0x0800;

// Check states.
inline constexpr UINT BST_UNCHECKED = 0;
inline constexpr UINT BST_CHECKED = 1;

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_RESTORE = 9;

// SetWindowPos: the two bands, and flags.
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(~std::uintptr_t{0});        // -1
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(~std::uintptr_t{0} - 1);  // -2
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;

// Fonts.
inline constexpr int FW_DONTCARE = 0;
inline constexpr int FW_THIN = 100;
inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_BOLD = 700;
inline constexpr DWORD DEFAULT_CHARSET = 1;
inline constexpr DWORD OUT_DEFAULT_PRECIS = 0;
inline constexpr DWORD CLIP_DEFAULT_PRECIS = 0;
inline constexpr DWORD DEFAULT_QUALITY = 0;
inline constexpr DWORD DEFAULT_PITCH = 0;
inline constexpr DWORD FF_DONTCARE = 0;

// Whether windows can be shown at all. False without a display (no DISPLAY, WAYLAND_DISPLAY
// or QT_QPA_PLATFORM) or without a window backend in the program; then DialogBoxParamA
// answers -1 at once.
bool WindowSystemAvailable();

// Modal dialogs. Answers what EndDialog was given, or -1 when the dialog could not be made
// (no window system, unknown template). The owner is disabled while the dialog is open.
// Called on a thread other than the window thread while a dialog is open there, the dialog is
// run by the window thread and the caller waits for its answer.
INT_PTR DialogBoxParamA(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC procedure,
                        LPARAM initParam);
// Ends the modal loop once the current message has been handled.
BOOL EndDialog(HWND dialog, INT_PTR result);
// Default handling of a message a procedure did not handle: WM_SYSCOMMAND SC_CLOSE closes
// (as WM_CLOSE: the dialog gets IDCANCEL), SC_MINIMIZE and SC_RESTORE minimise and restore;
// everything else answers 0.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Ends every modal loop of the window thread; the outermost DialogBoxParamA then returns.
void PostQuitMessage(int exitCode);

// Controls.
HWND GetDlgItem(HWND dialog, int controlId);
int GetDlgCtrlID(HWND control);
HWND GetParent(HWND control);
BOOL IsWindow(HWND window);
BOOL SetDlgItemTextA(HWND dialog, int controlId, const char* text);
// Copies at most maxCount - 1 characters and a terminator; answers the length copied. For a
// drop-down list the text is that of the selected item.
UINT GetDlgItemTextA(HWND dialog, int controlId, char* text, int maxCount);
BOOL SetDlgItemInt(HWND dialog, int controlId, UINT value, BOOL isSigned);
// The control's text read as a decimal number (leading blanks allowed, then digits only, a
// minus sign too when isSigned); *translated is FALSE and the answer 0 for anything else or
// a number that does not fit.
UINT GetDlgItemInt(HWND dialog, int controlId, BOOL* translated, BOOL isSigned);
BOOL CheckDlgButton(HWND dialog, int controlId, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int controlId);
BOOL SetWindowTextA(HWND window, const char* text);
int GetWindowTextA(HWND window, char* text, int maxCount);
int GetWindowTextLengthA(HWND window);
// This layer's own: text that screen readers read with the window's description: a box's
// after its message (set before the box shows), a control's before its tooltip.
BOOL SetAccessibleDescription(HWND window, const char* text);
// Answers whether the window was disabled before.
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
// Answers whether the window was visible before.
BOOL ShowWindow(HWND window, int command);
BOOL IsWindowVisible(HWND window);
// Answers the control that had the focus.
HWND SetFocus(HWND control);
HWND GetFocus();
// A value of the caller's kept with a window: DWLP_USER or GWLP_USERDATA, for a dialog
// procedure's per-box state. Answers the value before.
inline constexpr int GWLP_USERDATA = -21;
inline constexpr int DWLP_USER = 16;
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
LONG_PTR GetWindowLongPtrA(HWND window, int index);
// Pixels of the dialog's client area. The dialog manager keeps such coordinates in the
// proportions of the reference base units (6 x 13 pixels per 4 x 8 dialog units, a dialog
// font of 8 points at 96 dots per inch), so that a move given in pixels keeps its place among
// the controls whatever font the backend draws with. A dialog's rectangle is its client
// area; moving one changes only its size (the backend places it).
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL GetWindowRect(HWND window, RECT* rect);
// This layer's own, in the same pixels, for a box that shows its whole message: the height a
// multi-line edit needs for its whole text at its width (0 when the backend cannot tell), and
// the screen area the dialog can use (FALSE when the backend cannot tell).
int GetTextHeight(HWND control);
BOOL GetWorkArea(HWND dialog, RECT* area);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Topmost band: insertAfter HWND_TOPMOST or HWND_NOTOPMOST; position and size are used only
// without SWP_NOMOVE and SWP_NOSIZE.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);

// Timers: WM_TIMER with the identifier reaches the window's procedure every period until
// KillTimer. Setting an identifier again restarts it with the new period.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT milliseconds, TIMERPROC callback);
BOOL KillTimer(HWND window, UINT_PTR id);

// System menu: GetSystemMenu(window, TRUE) restores the standard menu and answers null;
// GetSystemMenu(window, FALSE) answers the window's menu for AppendMenuA. Choosing an entry
// sends WM_SYSCOMMAND with its identifier.
HMENU GetSystemMenu(HWND window, BOOL revert);
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, const char* text);

// Fonts. A positive height asks for the character cell height in pixels, a negative one for
// the character height; the face is mapped to an installed equivalent by the backend.
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outputPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, const char* faceName);
// A control keeps drawing with a font deleted while it uses it, until it closes.
BOOL DeleteObject(HGDIOBJ object);

// Only the tooltip window (class TOOLTIPS_CLASSA) can be created; anything else answers null.
HWND CreateWindowExA(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                     int x, int y, int width, int height, HWND parent, HMENU menu,
                     HINSTANCE instance, void* parameter);
BOOL DestroyWindow(HWND window);

// Dropped files, valid while WM_DROPFILES is being handled. Index 0xFFFFFFFF answers the
// number of files; a null buffer the length of a path; otherwise the path is copied (cut to
// size - 1 characters) and its copied length answered.
UINT DragQueryFileA(HDROP drop, UINT index, char* file, UINT size);
void DragFinish(HDROP drop);

}  // namespace platform
