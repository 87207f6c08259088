#include "ui/file_dialogs.h"

#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/shell.h"
#include "platform/special_folders.h"
#include "platform/unique_handle.h"
#include "ui/app_state.h"
#include "ui/notices.h"

namespace tandrix {

namespace {

// The one request of the process; fields ChooseFile does not set keep what the last dialog
// left, above all the filter the user picked.
platform::OPENFILENAMEA& SharedRequest() {
    static platform::OPENFILENAMEA request;
    return request;
}

}  // namespace

int FileExists(const char* path) {
    // A file the user may write but not read (mode 0200) is still a file the job would
    // replace, so it is asked about too.
    for (const platform::DWORD access : {platform::GENERIC_READ, platform::GENERIC_WRITE}) {
        const platform::UniqueHandle file(
            platform::CreateFileA(path, access, 0, platform::OPEN_EXISTING, 0));
        if (file) {
            return 1;
        }
    }
    return 0;
}

int ChooseFile(platform::HWND window, char* buffer, const char* filter, const char* title) {
    // Only whether the file is there counts. Opening it would lock it, and the running job
    // that may be about to open the same input would then find it held and fail.
    const platform::DWORD attributes = platform::GetFileAttributesA(buffer);
    if (attributes == platform::INVALID_FILE_ATTRIBUTES ||
        (attributes & platform::FILE_ATTRIBUTE_DIRECTORY) != 0) {
        char documents[platform::MAX_SPECIAL_PATH] = {};
        platform::SHGetSpecialFolderPathA(window, documents, platform::CSIDL_PERSONAL,
                                          platform::FALSE);
        static_assert(sizeof documents == kChoiceBuffer);
        std::memcpy(buffer, documents, sizeof documents);
    }

    platform::OPENFILENAMEA& request = SharedRequest();
    request.lStructSize = 76;
    request.hwndOwner = window;
    request.hInstance = App().instanceHandle;
    request.lpstrFilter = filter;
    request.lpstrFile = buffer;
    request.nMaxFile = kChoiceBuffer;
    request.lpstrTitle = title;
    request.Flags = platform::OFN_EXPLORER | platform::OFN_LONGNAMES | platform::OFN_FILEMUSTEXIST |
                    platform::OFN_PATHMUSTEXIST | platform::OFN_HIDEREADONLY;
    const int chosen = platform::GetOpenFileNameA(&request);
    // A file whose path does not fit is no choice; the user is told why.
    if (chosen == platform::FALSE &&
        platform::CommDlgExtendedError() == platform::FNERR_BUFFERTOOSMALL) {
        ShowPathTooLong(platform::ChosenPathTooLong(), window);
    }
    return chosen;
}

int ChooseFolder(platform::HWND window, char* out) {
    platform::BROWSEINFOA request;
    request.hwndOwner = window;
    request.lpszTitle = "Output Directory:";
    request.ulFlags =
        platform::BIF_RETURNONLYFSDIRS | platform::BIF_DONTGOBELOWDOMAIN | platform::BIF_EDITBOX;
    // The browser starts in the folder out names, the output folder shown now.
    request.pszStartFolder = out;
    const platform::PIDLIST_ABSOLUTE item = platform::SHBrowseForFolderA(&request);
    if (item == nullptr)
        return 0;
    // A folder whose path does not fit is no choice: out keeps its text rather than an
    // empty or cut one, and the user is told why.
    char path[platform::kShellPathBuffer] = {};
    const bool converted = platform::SHGetPathFromIDListA(item, path) != platform::FALSE;
    const std::string tooLong = converted ? std::string() : platform::ChosenPathTooLong();
    platform::CoTaskMemFree(item);
    if (!tooLong.empty())
        ShowPathTooLong(tooLong, window);
    if (!converted)
        return 0;
    std::memcpy(out, path, sizeof path);
    return 1;
}

void ResetFileDialogs() {
    SharedRequest() = platform::OPENFILENAMEA{};
}

}  // namespace tandrix
