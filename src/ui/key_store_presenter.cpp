#include "ui/key_store_presenter.h"

#include <atomic>
#include <cstdint>
#include <string>

#include "core/app_state.h"
#include "keys/key_file.h"
#include "keys/key_generator.h"
#include "keys/key_store.h"
#include "ui/key_file_presenter.h"
#include "ui/main_window.h"
#include "ui/prompt_box.h"

namespace tandrix {

namespace {

constexpr char kCannotReadText[] = "The KeyStore could not be read. Nothing was taken from it.";
constexpr char kCannotWriteText[] = "The KeyStore could not be written. Nothing was taken from it.";

// The start-up check met a busy store: the button measures again before it goes on.
std::atomic<bool> checkPending{false};
// The user was told about a key file waiting for its folder.
std::atomic<bool> toldWaiting{false};

// Tells what kept a store operation from running; false when nothing did.
bool ShowStatus(KeyStoreStatus status, const std::string& folder, platform::HWND window) {
    switch (status) {
        case KeyStoreStatus::kReady:
            return false;
        case KeyStoreStatus::kBusy:
            ShowPromptWithHelp(kKeyStoreBusyText, window);
            return true;
        case KeyStoreStatus::kWaitingForMedium:
            ShowPromptWithHelp(KeyStoreWaitingText(folder).c_str(), window);
            toldWaiting = true;
            return true;
        case KeyStoreStatus::kUnfinished:
            ShowPromptWithHelp(kKeyStoreUnfinishedText, window);
            return true;
    }
    return false;
}

void ShowTake(const KeyTake& take, platform::HWND window) {
    switch (take.result) {
        case KeyTakeResult::kTaken:
            LoadKeyFile(take.keyPath.c_str(), window);
            return;
        case KeyTakeResult::kNoStore:
            return;
        case KeyTakeResult::kInputTooLarge:
            ShowPromptWithHelp(kKeyStoreInputTooLargeText, window);
            return;
        case KeyTakeResult::kNoMemory:
            ShowPromptWithHelp("Memory Allocation Error. Try closing a few programs and try again.",
                               window);
            return;
        case KeyTakeResult::kCannotRead:
            ShowPromptWithHelp(kCannotReadText, window);
            return;
        case KeyTakeResult::kCannotWriteKey:
            ShowKeyFileNotWritten(take.keyPath, window);
            return;
        case KeyTakeResult::kCannotWriteStore:
            ShowPromptWithHelp(kCannotWriteText, window);
            return;
        case KeyTakeResult::kUnfinished:
            LoadKeyFile("", window);
            ShowStatus(KeyStoreStatus::kUnfinished, {}, window);
            return;
        case KeyTakeResult::kBusy:
            ShowStatus(KeyStoreStatus::kBusy, {}, window);
            return;
        case KeyTakeResult::kWaitingForMedium:
            ShowStatus(KeyStoreStatus::kWaitingForMedium, take.folder, window);
            return;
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

void CheckKeyStore(platform::HWND window) {
    const KeyStoreState state = MeasureKeyStore();
    // A busy store at start-up is not worth a prompt: the button asks again.
    checkPending = state.status == KeyStoreStatus::kBusy;
    if (state.status == KeyStoreStatus::kWaitingForMedium && !toldWaiting)
        ShowStatus(state.status, state.folder, window);
    if (state.status == KeyStoreStatus::kUnfinished)
        ShowStatus(state.status, state.folder, window);
}

void FillKeyStore(platform::HWND window) {
    const KeyStoreState state = RefillKeyStore();
    ShowStatus(state.status, state.folder, window);
}

void TakeFromKeyStore(platform::HWND window) {
    // Asked before anything is cut: keeping the old key file must not cost store bytes.
    if (!MayWriteKeyFile(window))
        return;
    const std::string path = PrepareKeyFileTarget(window);
    if (!path.empty())
        ShowTake(TakeKeyFromStore(path), window);
    UpdateControls(window);
}

void KeyStoreCommand(platform::HWND window) {
    AppState& app = App();
    if (checkPending) {
        const KeyStoreState state = MeasureKeyStore();
        checkPending = state.status == KeyStoreStatus::kBusy;
        if (ShowStatus(state.status, state.folder, window))
            return;
    }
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
    if (k == 0) {
        ShowPromptWithHelp(kKeyStoreInputTooLargeText, window);
        return;
    }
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
