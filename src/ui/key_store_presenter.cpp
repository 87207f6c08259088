#include "ui/key_store_presenter.h"

#include <cstdint>
#include <string>

#include "core/app_state.h"
#include "keys/key_file.h"
#include "keys/key_generator.h"
#include "keys/key_store.h"
#include "ui/key_file_presenter.h"
#include "ui/main_window.h"
#include "ui/notice_texts.h"
#include "ui/prompt_box.h"

namespace tandrix {

namespace {

// The key file was written but the store could not be cut, so its bytes are still in the
// store: the file is removed and unselected, since key material is never handed out twice.
void WithdrawKeyFile(platform::HWND window) {
    const std::string path = KeyFileTarget(window);
    LoadKeyFile("", window);
    if (RemoveKeyFile(path)) {
        ShowPromptWithHelp(kKeyStoreCannotWriteText, window);
        return;
    }
    ShowPromptWithHelp(KeyFileNotRemovedNotice(path).ForHere().c_str(), window);
}

// Writes the cut key as the key file and takes it from the store, or tells why not.
void TakeCut(KeyStoreCut& cut, platform::HWND window) {
    switch (cut.status()) {
        case KeyStoreCutStatus::kNoStore:
            return;
        case KeyStoreCutStatus::kUnreadable:
        case KeyStoreCutStatus::kCannotRead:
            ShowPromptWithHelp(kKeyStoreCannotReadText, window);
            return;
        case KeyStoreCutStatus::kNoMemory:
            ShowPromptWithHelp("Memory Allocation Error. Try closing a few programs and try again.",
                               window);
            return;
        case KeyStoreCutStatus::kCannotWrite:
            ShowPromptWithHelp(kKeyStoreCannotWriteText, window);
            return;
        case KeyStoreCutStatus::kReady:
            break;
    }
    if (!WriteKeyFile(window, cut.key(), cut.keyLength())) {
        // WriteKeyFile has told the user; the store keeps every byte.
        cut.KeepStore();
    } else if (!cut.Commit()) {
        WithdrawKeyFile(window);
    }
}

// The notice for a level that allows no key, or null.
const char* LevelNotice(std::uint32_t level) {
    if (level == kStoreNothing) {
        return "No Pad file found in KeyStore or in Tockwell data store. Tockwell is either "
               "not installed or not set up to make Pad files.";
    }
    if (level == kStorePadTooSmall) {
        return "No Pad file found in KeyStore and Tockwell Pad file is too small at the "
               "moment for usage.";
    }
    if (level == kStoreEmpty)
        return "KeyStore is empty";
    return nullptr;
}

}  // namespace

void CheckKeyStore(platform::HWND) {
    MeasureKeyStore();
}

void FillKeyStore(platform::HWND) {
    RefillKeyStore();
}

void TakeFromKeyStore(platform::HWND window) {
    // Asked before anything is cut: keeping the old key file must not cost store bytes.
    if (!MayWriteKeyFile(window))
        return;
    KeyStoreCut cut = KeyStoreCut::Begin();
    TakeCut(cut, window);
    cut.Finish();
    UpdateControls(window);
}

void KeyStoreCommand(platform::HWND window) {
    AppState& app = App();
    if (app.keyStoreLevel == kStoreCanSetUp &&
        ShowPrompt("KeyStore is not set up yet. KeyStore allows you to easily use the output "
                   "from Kestrin Computing key file makers, including Tockwell.",
                   "Setup KeyStore now", "Don't do this", true, window) == 1) {
        FillKeyStore(window);
    }
    if (const char* notice = LevelNotice(app.keyStoreLevel)) {
        ShowPromptWithHelp(notice, window);
        return;
    }
    if (app.keyStoreLevel == kStoreCanSetUp)
        return;

    const std::uint32_t k = NextPowerOfTwo(app.dataLength);
    if (k > app.keyStoreLevel)
        FillKeyStore(window);
    const char* question =
        k > app.keyStoreLevel
            ? "The KeyStore data is too small for your file. If you use the KeyStore your file "
              "will not be as securely encrypted. Use anyway?"
            : "The KeyStore has enough data for your file. KeyFile will be generated and moved "
              "to the output directory.";
    if (ShowPrompt(question, "Generate", "Cancel", true, window) == 1)
        TakeFromKeyStore(window);
}

}  // namespace tandrix
