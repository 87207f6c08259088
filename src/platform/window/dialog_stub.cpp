// Placeholder until the dialog manager exists: no window can be open, so every call is a
// call on "no window".
#include "platform/shell.h"
#include "platform/window/dialog.h"

namespace platform {

// Answers each windowing and shell call with a fixed result and keeps no state, so calls may come
// in any order and a registered template is still not found afterwards. Handles come back null,
// BOOLs FALSE and lengths 0. The calls that fill a text buffer also write an empty string into it,
// so a caller that ignores the result reads no uninitialised memory.
void RegisterDialogTemplate(const DialogTemplate*) {}
const DialogTemplate* FindDialogTemplate(int) {
    return nullptr;
}
bool WindowSystemAvailable() {
    return false;
}
// -1 is how this call reports that no dialog could be made. The dialog procedure is never called,
// so nothing a caller does in its initialisation message happens.
INT_PTR DialogBoxParamA(HINSTANCE, const char*, HWND, DLGPROC, LPARAM) {
    return -1;
}
BOOL EndDialog(HWND, INT_PTR) {
    return FALSE;
}
LRESULT DefWindowProcA(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}
void PostQuitMessage(int) {}
HWND GetDlgItem(HWND, int) {
    return nullptr;
}
int GetDlgCtrlID(HWND) {
    return 0;
}
HWND GetParent(HWND) {
    return nullptr;
}
BOOL IsWindow(HWND) {
    return FALSE;
}
BOOL SetDlgItemTextA(HWND, int, const char*) {
    return FALSE;
}
UINT GetDlgItemTextA(HWND, int, char* text, int maxCount) {
    // maxCount includes the terminator: a count of 1 has room for just that byte, and a count of 0
    // must leave the buffer untouched.
    if (text != nullptr && maxCount > 0)
        text[0] = '\0';
    return 0;
}
BOOL SetDlgItemInt(HWND, int, UINT, BOOL) {
    return FALSE;
}
UINT GetDlgItemInt(HWND, int, BOOL* translated, BOOL) {
    // A result of 0 could also be a number typed in the field; this flag is what tells the two
    // apart.
    if (translated != nullptr)
        *translated = FALSE;
    return 0;
}
BOOL CheckDlgButton(HWND, int, UINT) {
    return FALSE;
}
UINT IsDlgButtonChecked(HWND, int) {
    return BST_UNCHECKED;
}
BOOL SetWindowTextA(HWND, const char*) {
    return FALSE;
}
int GetWindowTextA(HWND, char* text, int maxCount) {
    if (text != nullptr && maxCount > 0)
        text[0] = '\0';
    return 0;
}
int GetWindowTextLengthA(HWND) {
    return 0;
}
BOOL EnableWindow(HWND, BOOL) {
    return FALSE;
}
BOOL IsWindowEnabled(HWND) {
    return FALSE;
}
BOOL ShowWindow(HWND, int) {
    return FALSE;
}
BOOL IsWindowVisible(HWND) {
    return FALSE;
}
HWND SetFocus(HWND) {
    return nullptr;
}
HWND GetFocus() {
    return nullptr;
}
BOOL MoveWindow(HWND, int, int, int, int, BOOL) {
    return FALSE;
}
// The rectangle keeps whatever the caller had in it, so the result must be checked before it is
// used.
BOOL GetWindowRect(HWND, RECT*) {
    return FALSE;
}
LRESULT SendMessageA(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}
BOOL SetWindowPos(HWND, HWND, int, int, int, int, UINT) {
    return FALSE;
}
UINT_PTR SetTimer(HWND, UINT_PTR, UINT, TIMERPROC) {
    return 0;
}
BOOL KillTimer(HWND, UINT_PTR) {
    return FALSE;
}
HMENU GetSystemMenu(HWND, BOOL) {
    return nullptr;
}
BOOL AppendMenuA(HMENU, UINT, UINT_PTR, const char*) {
    return FALSE;
}
HFONT CreateFontA(int, int, int, int, int, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                  const char*) {
    return nullptr;
}
BOOL DeleteObject(HGDIOBJ) {
    return FALSE;
}
HWND CreateWindowExA(DWORD, const char*, const char*, DWORD, int, int, int, int, HWND, HMENU,
                     HINSTANCE, void*) {
    return nullptr;
}
BOOL DestroyWindow(HWND) {
    return FALSE;
}
UINT DragQueryFileA(HDROP, UINT, char* file, UINT size) {
    // Callers may pass a null buffer to ask for a length or the number of files; the 0 then reads
    // as nothing dropped.
    if (file != nullptr && size > 0)
        file[0] = '\0';
    return 0;
}
void DragFinish(HDROP) {}

HINSTANCE ShellExecuteA(HWND, const char*, const char*, const char*, const char*, int) {
    // ShellExecuteA reports success as a value above 32, so 31 reads as a failure. It is a number
    // in a handle's type and must not be followed as a pointer.
    return reinterpret_cast<HINSTANCE>(std::uintptr_t{31});
}
BOOL GetOpenFileNameA(OPENFILENAMEA*) {
    return FALSE;
}
PIDLIST_ABSOLUTE SHBrowseForFolderA(BROWSEINFOA*) {
    return nullptr;
}
BOOL SHGetPathFromIDListA(PIDLIST_ABSOLUTE, char* path) {
    if (path != nullptr)
        path[0] = '\0';
    return FALSE;
}
void CoTaskMemFree(void*) {}

}  // namespace platform
