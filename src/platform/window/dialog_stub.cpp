// Placeholder until the dialog manager exists: no window can be open, so every call is a
// call on "no window".
#include "platform/window/dialog.h"

namespace platform {

BOOL SetDlgItemTextA(HWND, int, const char*) { return FALSE; }
UINT GetDlgItemTextA(HWND, int, char* text, int maxCount) {
    if (text != nullptr && maxCount > 0) text[0] = '\0';
    return 0;
}
BOOL SetDlgItemInt(HWND, int, UINT, BOOL) { return FALSE; }
UINT GetDlgItemInt(HWND, int, BOOL* translated, BOOL) {
    if (translated != nullptr) *translated = FALSE;
    return 0;
}
BOOL CheckDlgButton(HWND, int, UINT) { return FALSE; }
UINT IsDlgButtonChecked(HWND, int) { return BST_UNCHECKED; }
BOOL EndDialog(HWND, INT_PTR) { return FALSE; }
BOOL SetWindowTextA(HWND, const char*) { return FALSE; }

}  // namespace platform
