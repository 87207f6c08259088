#include "keys/key_file.h"

#include <string>
#include <string_view>

#include "core/app_state.h"
#include "core/host_path.h"
#include "core/text_rules.h"
#include "platform/files.h"
#include "platform/replace_file.h"
#include "platform/window/dialog.h"
#include "ui/control_ids.h"
#include "ui/notices.h"
#include "ui/prompt_box.h"

namespace tandrix {

namespace {

constexpr char kShortKeyText[] =
    "For optimum security Key file should be the same size or greater than the file to be "
    "EnCrypted";
constexpr char kKeyFileName[] = "KeyFile.txt";
// Edit controls hold at most this many characters.
constexpr int kControlTextLimit = 32768;

// The new key takes the target's name only when every byte is written, so that a failed
// write never leaves a shortened key file behind.
bool ReplaceFile(const std::string& path, const void* bytes, std::uint32_t count) {
    const platform::HANDLE file =
        platform::CreateReplacementFile(path.c_str(), platform::REPLACE_KEY_MATERIAL);
    if (file == platform::INVALID_HANDLE_VALUE)
        return false;
    platform::DWORD written = 0;
    if (platform::WriteFile(file, bytes, count, &written) == platform::FALSE || written != count) {
        platform::CloseHandle(file);
        return false;
    }
    return platform::CommitReplacementFile(file) != platform::FALSE;
}

}  // namespace

KeyFileLoad LoadKeyFile(const char* path, platform::HWND window) {
    AppState& app = App();
    // A copy, since the path may be keySpec itself.
    const std::string ownPath = HostPath(path != nullptr ? path : "");

    platform::HANDLE file = platform::INVALID_HANDLE_VALUE;
    if (ownPath.size() > PathText::kCapacity) {
        ShowPathTooLong(ownPath, window);
    } else {
        file = platform::CreateFileA(ownPath.c_str(), platform::GENERIC_READ, 0,
                                     platform::OPEN_EXISTING, platform::FILE_ATTRIBUTE_NORMAL);
    }

    bool tooLarge = false;
    if (file != platform::INVALID_HANDLE_VALUE) {
        platform::DWORD sizeHigh = 0;
        app.keyLength = platform::GetFileSize(file, &sizeHigh);
        // A device's size says nothing of the bytes it gives: it counts as missing, as a key
        // ring does. keyLength has 32 bits: a larger key would be used as its size's low bits.
        if (platform::GetFileType(file) != platform::FILE_TYPE_DISK) {
            platform::CloseHandle(file);
            file = platform::INVALID_HANDLE_VALUE;
        } else if (sizeHigh != 0) {
            platform::CloseHandle(file);
            file = platform::INVALID_HANDLE_VALUE;
            tooLarge = true;
        }
    }

    if (file == platform::INVALID_HANDLE_VALUE) {
        app.keyLength = 0;
        app.keyReady = 0;
        app.keySpec.Clear();
    } else {
        if (app.containerMode == 0 && window != nullptr && app.keyLength < app.dataLength) {
            if (ShowPrompt(kShortKeyText, "OK", "Open ReadMe", true, window) == 2)
                OpenHelp();
        }
        app.keyReady = 1;
        if (app.containerMode == 1) {
            platform::CheckDlgButton(window, SaveKeyNameCheck, platform::BST_CHECKED);
        }
        app.keySpec.Assign(ownPath);
        platform::CloseHandle(file);
    }

    platform::SetDlgItemTextA(window, KeyFileEdit, app.keySpec.c_str());
    platform::SetDlgItemInt(window, KeyBytesEdit, app.keyLength, platform::FALSE);
    // Without a window the caller says it: the batch run in its one line of refusal.
    if (tooLarge) {
        if (window != nullptr)
            ShowNotice(kKeyTooLargeText, false, window);
        return KeyFileLoad::kTooLarge;
    }
    return app.keyReady == 1 ? KeyFileLoad::kLoaded : KeyFileLoad::kNotLoaded;
}

bool WriteKeyFile(platform::HWND window, const void* bytes, std::uint32_t count) {
    AppState& app = App();
    // Without a window there is no OutputDirEdit: the output directory stays as it is.
    if (window != nullptr) {
        std::string directory(kControlTextLimit, '\0');
        const platform::UINT length =
            platform::GetDlgItemTextA(window, OutputDirEdit, directory.data(), kControlTextLimit);
        directory.resize(length);
        if (directory.size() > PathText::kCapacity) {
            ShowPathTooLong(directory, window);
            return false;
        }
        app.outputDir.Assign(directory);
    }

    std::string path(app.outputDir.View());
    if (path.empty() || path.back() != kPathSeparator)
        path += kPathSeparator;
    path += kKeyFileName;
    if (path.size() > PathText::kCapacity) {
        ShowPathTooLong(path, window);
        return false;
    }

    // Its failure is no error: the directory may exist already.
    platform::CreateDirectoryA(app.outputDir.c_str());

    if (!ReplaceFile(path, bytes, count)) {
        // An older KeyFile.txt may still stand there whole, but selecting it would have the
        // user encrypt with a key believed to be new: key material must never be used twice.
        LoadKeyFile("", window);
        ShowNotice("File Write Error with \"" + path + "\". No new key file was made.", true,
                   window);
        return false;
    }
    LoadKeyFile(path.c_str(), window);
    return true;
}

void LimitKeyLength(platform::HWND window) {
    AppState& app = App();
    platform::BOOL translated = platform::FALSE;
    platform::UINT value =
        platform::GetDlgItemInt(window, KeyBytesEdit, &translated, platform::FALSE);
    if (translated == platform::FALSE)
        value = 0;
    if (value != 0 && value < app.keyLength)
        app.keyLength = value;
}

}  // namespace tandrix
