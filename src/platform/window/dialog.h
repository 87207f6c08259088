// The dialog manager's calls on windows and controls. A null window stands for "no window"
// (the batch run, the command-line pass): every call on it does nothing and answers 0.
#pragma once

#include "platform/types.h"

namespace platform {

inline constexpr UINT BST_UNCHECKED = 0;
inline constexpr UINT BST_CHECKED = 1;

BOOL SetDlgItemTextA(HWND dialog, int controlId, const char* text);
// Copies at most maxCount - 1 characters and a terminator; answers the length copied.
UINT GetDlgItemTextA(HWND dialog, int controlId, char* text, int maxCount);
BOOL SetDlgItemInt(HWND dialog, int controlId, UINT value, BOOL isSigned);
UINT GetDlgItemInt(HWND dialog, int controlId, BOOL* translated, BOOL isSigned);
BOOL CheckDlgButton(HWND dialog, int controlId, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int controlId);
BOOL EndDialog(HWND dialog, INT_PTR result);
BOOL SetWindowTextA(HWND window, const char* text);

}  // namespace platform
