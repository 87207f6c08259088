/*
 * Turns what the key file functions report into prompts and control values. Loading, measuring
 * again and selecting a newly written file all end in ShowPreparedKeyFile, which shows keySpec and
 * keyLength from the shared AppState. A failed write or a refused link loads an empty path
 * instead. Writing first takes the shown folder into outputDir, while MayWriteKeyFile only looks
 * at the field, so a user who declines has changed nothing there.
 */
#include "ui/key_file_presenter.h"

#include <optional>
#include <string>

#include "core/text_rules.h"
#include "keys/key_file.h"
#include "keys/key_messages.h"
#include "platform/window/dialog.h"
#include "ui/app_state.h"
#include "ui/control_ids.h"
#include "ui/notice_texts.h"
#include "ui/notices.h"
#include "ui/prompt_box.h"

namespace tandrix {

namespace {

// Edit controls hold at most this many characters.
constexpr int kControlTextLimit = 32768;

}  // namespace

std::string ShownOutputFolder(platform::HWND window) {
    if (window == nullptr)
        return std::string(App().outputDir.View());
    // Read with room for far more than a PathText holds, so that TakeOutputFolder can see that a
    // folder is too long instead of receiving a shortened one.
    std::string directory(kControlTextLimit, '\0');
    const platform::UINT length =
        platform::GetDlgItemTextA(window, OutputDirEdit, directory.data(), kControlTextLimit);
    // The returned length leaves out the terminating null; an empty field thus gives an empty
    // string, not 32768 null characters.
    directory.resize(length);
    return directory;
}

namespace {

// The output folder the window shows becomes outputDir; false (after saying so) when it does
// not fit. Without a window there is no OutputDirEdit: outputDir stays as it is.
bool TakeOutputFolder(platform::HWND window) {
    if (window == nullptr)
        return true;
    const std::string directory = ShownOutputFolder(window);
    // Checked before the assignment, so a refused folder leaves the former outputDir in place.
    if (directory.size() > PathText::kCapacity) {
        ShowPathTooLong(directory, window);
        return false;
    }
    App().outputDir.Assign(directory);
    return true;
}

// Shows what measuring a key file found.
void ShowPreparedKeyFile(PreparedKeyFile prepared, platform::HWND window) {
    AppState& app = App();
    if (prepared.check == KeyFileCheck::kPathTooLong)
        ShowPathTooLong(prepared.path, window);
    if (prepared.check == KeyFileCheck::kUsable) {
        // A key shorter than the input is only warned about; it stays selected.
        if (prepared.shorterThanInput && window != nullptr)
            ShowPromptWithHelp(kShortKeyText, window);
        if (app.containerMode == 1)
            platform::CheckDlgButton(window, SaveKeyNameCheck, platform::BST_CHECKED);
        prepared.file.Close();
    }
    // Both fields are set whatever the check found, so they show what AppState holds now. The
    // length is written as unsigned: 3000000000 would otherwise appear as -1294967296.
    platform::SetDlgItemTextA(window, KeyFileEdit, app.keySpec.c_str());
    platform::SetDlgItemInt(window, KeyBytesEdit, app.keyLength, platform::FALSE);
    // The batch run shows nothing: its key is simply not loaded.
    if (prepared.check == KeyFileCheck::kTooLarge && window != nullptr)
        ShowNotice(kKeyTooLargeText, true, window);
}

}  // namespace

void LoadKeyFile(const char* path, platform::HWND window) {
    AppState& app = App();
    ShowPreparedKeyFile(PrepareKeyFile(app, path, KeyUseOf(app)), window);
}

void MeasureChosenKeyFile(platform::HWND window) {
    if (App().placedKeyName.Empty()) {
        // A copy, because PrepareKeyFile also receives the AppState that owns keySpec, and its
        // path argument should not point into a field that may be reassigned.
        const std::string path(App().keySpec.View());
        LoadKeyFile(path.c_str(), window);
        return;
    }
    ShowPreparedKeyFile(PreparePlacedKeyFile(App(), KeyUseOf(App())), window);
}

KeyFileWrite ShowWrittenKeyFile(platform::HWND window, const WrittenKeyFile& written) {
    switch (written.result) {
        case KeyFileWrite::kPathTooLong:
            ShowPathTooLong(written.path, window);
            break;
        case KeyFileWrite::kWriteFailed:
            ShowKeyFileNotWritten(written.path, window);
            break;
        // This result must come with refusedLink set, as it is dereferenced without a check.
        case KeyFileWrite::kLinkRefused:
            ShowKeyFileLinkRefused(*written.refusedLink, window);
            break;
        case KeyFileWrite::kSourceFailed:
        case KeyFileWrite::kNoMemory:
            break;
        case KeyFileWrite::kWritten:
            // The new file goes through the same measuring as one the user picked.
            LoadKeyFile(written.path.c_str(), window);
            break;
    }
    return written.result;
}

void ShowKeyFileNotWritten(const std::string& path, platform::HWND window) {
    // An older KeyFile.txt may still stand there whole, but selecting it would have the user
    // encrypt with a key believed to be new: key material must never be used twice.
    LoadKeyFile("", window);
    ShowNotice(KeyFileNotWrittenNotice(path).ForHere(), true, window);
}

void ShowKeyFileLinkRefused(const platform::RefusedLink& link, platform::HWND window) {
    // Cleared before the notice opens, so no key is selected while the user reads it.
    LoadKeyFile("", window);
    ShowNotice(RefusedLinkNotice(link).ForHere(), true, window);
}

bool WriteKeyFile(platform::HWND window, const void* bytes, std::uint32_t count) {
    // The refusal has been shown by then, and nothing is written.
    if (!TakeOutputFolder(window))
        return false;
    return ShowWrittenKeyFile(window, WriteKeyFileBytes(App().outputDir.View(), bytes, count)) ==
           KeyFileWrite::kWritten;
}

std::string PrepareKeyFileTarget(platform::HWND window) {
    if (!TakeOutputFolder(window))
        return std::string();
    const WrittenKeyFile target = KeyFileInOutputDir(App().outputDir.View());
    if (target.result == KeyFileWrite::kPathTooLong) {
        ShowPathTooLong(target.path, window);
        return std::string();
    }
    return target.path;
}

void LimitKeyLength(platform::HWND window) {
    platform::BOOL translated = platform::FALSE;
    const platform::UINT value =
        platform::GetDlgItemInt(window, KeyBytesEdit, &translated, platform::FALSE);
    // An empty field, or a number above 4294967295, is not translated and counts as 0.
    LimitKeyLengthTo(App(), translated == platform::FALSE ? 0 : value);
}

std::string KeyFileTarget(platform::HWND window) {
    if (window == nullptr)
        return KeyFileTargetIn(App().outputDir.View());
    PathText folder;
    platform::GetDlgItemTextA(window, OutputDirEdit, folder.Buffer(), PathText::Size());
    return KeyFileTargetIn(folder.View());
}

bool MayWriteKeyFile(platform::HWND window) {
    const std::string path = KeyFileTarget(window);
    // An empty path means it does not fit. There is no file to ask about, and the write that
    // follows reports the length itself.
    if (path.empty())
        return true;
    // Looked for before the name check, so that a refused link is never offered for replacement.
    if (const std::optional<platform::RefusedLink> link = platform::FindRefusedLink(path.c_str())) {
        ShowKeyFileLinkRefused(*link, window);
        return false;
    }
    if (!OutputNameTaken(path))
        return true;
    // 1 is the first button, "Replace"; any other answer keeps the old file.
    return ShowPrompt(kKeyFileExistsText, "Replace", "Keep it", true, window) == 1;
}

}  // namespace tandrix
