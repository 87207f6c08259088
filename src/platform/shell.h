// Shell services: opening a file or address with the user's program, the open-file dialog
// and the folder browser. They run on the dialog manager, so they are the window library's
// (tandrix_window), for ui/ and app/ only.
#pragma once

#include <string>

#include "platform/types.h"
#include "platform/window/dialog.h"

namespace platform {

// Opens file (a path, a folder or an address such as "mailto:..." or "https://...") with
// the desktop's program for it, through xdg-open, started directly and not through a shell,
// so no character of the text is interpreted. Only the default verb (null or "open") is
// known. Answers a value above 32 when the program was started; 2 when file is a path that
// does not exist (nothing is started then); 31 for an unknown verb or when nothing could be
// started, xdg-open's failure among them (no program for the file is installed). It waits
// for xdg-open's answer for a moment at most. parameters and directory are not used by this
// layer.
HINSTANCE ShellExecuteA(HWND owner, const char* verb, const char* file, const char* parameters,
                        const char* directory, int showCommand);
// ShellExecuteA's answer when nothing could be started for the file.
inline constexpr std::uintptr_t SE_ERR_NOASSOC = 31;
// The answer of ShellExecuteA as a number.
inline std::uintptr_t ShellResult(HINSTANCE answer) {
    return reinterpret_cast<std::uintptr_t>(answer);
}

// Open-file dialog flags.
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004u;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800u;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000u;
inline constexpr DWORD OFN_EXPLORER = 0x00080000u;
inline constexpr DWORD OFN_LONGNAMES = 0x00200000u;

// The open-file request. The original record is 76 bytes on its 32-bit platform in the form
// without the trailing reserved fields; lStructSize is not checked here.
struct OPENFILENAMEA {
    DWORD lStructSize = 0;
    HWND hwndOwner = nullptr;
    HINSTANCE hInstance = nullptr;
    // Pairs of texts, each ending with a zero byte, the list ending with one more:
    // "All Files\0*.*\0Tandrix Files\0*.Tdx\0\0". Several patterns are separated by ';'.
    // Patterns match names without regard to case.
    const char* lpstrFilter = nullptr;
    char* lpstrCustomFilter = nullptr;
    DWORD nMaxCustFilter = 0;
    // The pair in use, from 1; 0 counts as 1. The dialog writes back the pair the user chose
    // last, so a record kept between calls starts the next dialog with it.
    DWORD nFilterIndex = 0;
    // In: the path the dialog starts from (a file is preselected in its folder, a folder is
    // opened); out: the chosen file's full path. nMaxFile is the buffer's size in bytes; a
    // chosen path that does not fit is refused (the dialog answers FALSE), never cut.
    char* lpstrFile = nullptr;
    DWORD nMaxFile = 0;
    char* lpstrFileTitle = nullptr;  // out, when given: the chosen file's name alone
    DWORD nMaxFileTitle = 0;
    const char* lpstrInitialDir = nullptr;  // used when lpstrFile holds no path
    const char* lpstrTitle = nullptr;
    DWORD Flags = 0;
    WORD nFileOffset = 0;     // out: where the name starts in lpstrFile
    WORD nFileExtension = 0;  // out: where the extension starts (after the '.'), or 0
    const char* lpstrDefExt = nullptr;
    LPARAM lCustData = 0;
    void* lpfnHook = nullptr;
    const char* lpTemplateName = nullptr;
};
// Runs the open-file dialog, modal to hwndOwner. TRUE when the user chose a file.
BOOL GetOpenFileNameA(OPENFILENAMEA* request);

// Why the last open-file dialog of this thread answered FALSE: 0 when the user cancelled,
// FNERR_BUFFERTOOSMALL when the chosen path did not fit lpstrFile.
inline constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;
DWORD CommDlgExtendedError();
// This layer's own: the path that the user chose in this thread's last file dialog or folder
// browser (read with SHGetPathFromIDListA) and that did not fit its buffer; empty when the
// last choice fitted. The original says only that the buffer was too small; the caller here
// names the path in its message.
std::string ChosenPathTooLong();

// Folder browser flags.
inline constexpr UINT BIF_RETURNONLYFSDIRS = 0x0001;
inline constexpr UINT BIF_DONTGOBELOWDOMAIN = 0x0002;
inline constexpr UINT BIF_EDITBOX = 0x0010;

// A chosen folder, as the browser hands it out. Free it with CoTaskMemFree.
struct ItemIdList;
using PIDLIST_ABSOLUTE = ItemIdList*;
using BFFCALLBACK = int (*)(HWND window, UINT message, LPARAM lParam, LPARAM data);

struct BROWSEINFOA {
    HWND hwndOwner = nullptr;
    PIDLIST_ABSOLUTE pidlRoot = nullptr;  // null: start at the top
    char* pszDisplayName = nullptr;       // out, when given (260 bytes): the folder's name
    const char* lpszTitle = nullptr;
    UINT ulFlags = 0;
    BFFCALLBACK lpfn = nullptr;  // not called by this layer
    LPARAM lParam = 0;
    int iImage = 0;
    // This layer's own, in place of a callback that selects a folder as the browser opens:
    // the folder it starts in, when given and it exists.
    const char* pszStartFolder = nullptr;
};
// Runs the folder browser, modal to hwndOwner. Null when the user cancelled.
PIDLIST_ABSOLUTE SHBrowseForFolderA(BROWSEINFOA* request);

// Size of the buffer SHGetPathFromIDListA writes into. The original writes up to 260
// characters; our paths may be longer, and a longer one fails instead of overflowing.
inline constexpr DWORD kShellPathBuffer = 600;
// Writes the folder's path (at most kShellPathBuffer - 1 characters and a zero) into path.
BOOL SHGetPathFromIDListA(PIDLIST_ABSOLUTE item, char* path);
// Frees what SHBrowseForFolderA handed out; null is allowed.
void CoTaskMemFree(void* block);

}  // namespace platform
