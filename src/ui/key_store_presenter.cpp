#include "ui/key_store_presenter.h"

#include <atomic>
#include <cstdint>
#include <string>

#include "core/app_state.h"
#include "keys/key_file.h"
#include "keys/key_generator.h"
#include "keys/key_messages.h"
#include "keys/key_store.h"
#include "ui/key_file_presenter.h"
#include "ui/main_window.h"
#include "ui/notice_texts.h"
#include "ui/prompt_box.h"

namespace tandrix {

namespace {

// The start-up check met a busy store: the button measures again before it goes on.
std::atomic<bool> checkPending{false};
// The user was told about a key file waiting for its folder.
std::atomic<bool> toldWaiting{false};

// Tells what kept a store operation from running; false when nothing did.
bool ShowStatus(KeyStoreStatus status, const std::string& folder, platform::HWND window,
                const std::string& reason = {}) {
    switch (status) {
        case KeyStoreStatus::kReady:
            return false;
        case KeyStoreStatus::kBusy:
            ShowPromptWithHelp(kKeyStoreBusyText, window);
            return true;
        case KeyStoreStatus::kWaitingForMedium:
            ShowPromptWithHelp(KeyStoreWaitingNotice(folder).ForHere().c_str(), window);
            toldWaiting = true;
            return true;
        case KeyStoreStatus::kUnfinished:
            ShowPromptWithHelp(kKeyStoreUnfinishedText, window);
            return true;
        case KeyStoreStatus::kCannotLookAtKey:
            ShowPromptWithHelp(KeyStoreCannotLookText(folder, reason).c_str(), window);
            return true;
    }
    return false;
}

// Told by every store operation while a damaged journal stands set aside.
void ShowDamagedJournal(const std::string& path, platform::HWND window) {
    if (!path.empty())
        ShowPromptWithHelp(DamagedJournalText(path).c_str(), window);
}

void ShowTake(const KeyTake& take, platform::HWND window) {
    ShowDamagedJournal(take.damagedJournal, window);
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
            ShowPromptWithHelp(kMemoryErrorText, window);
            return;
        case KeyTakeResult::kCannotRead:
            ShowPromptWithHelp(kStoreCannotReadText, window);
            return;
        case KeyTakeResult::kCannotWriteKey:
            ShowKeyFileNotWritten(take.keyPath, window);
            return;
        case KeyTakeResult::kLinkRefused:
            ShowKeyFileLinkRefused(*take.refusedLink, window);
            return;
        case KeyTakeResult::kCannotWriteStore:
            ShowPromptWithHelp(kStoreCannotWriteText, window);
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
        case KeyTakeResult::kCannotLookAtKey:
            LoadKeyFile("", window);
            ShowStatus(KeyStoreStatus::kCannotLookAtKey, take.folder, window, take.reason);
            return;
    }
}

}  // namespace

void CheckKeyStore(platform::HWND window) {
    const KeyStoreState state = MeasureKeyStore();
    ShowDamagedJournal(state.damagedJournal, window);
    // A busy store at start-up is not worth a prompt: the button asks again.
    checkPending = state.status == KeyStoreStatus::kBusy;
    if (state.status == KeyStoreStatus::kWaitingForMedium && !toldWaiting)
        ShowStatus(state.status, state.folder, window);
    if (state.status == KeyStoreStatus::kUnfinished ||
        state.status == KeyStoreStatus::kCannotLookAtKey)
        ShowStatus(state.status, state.folder, window, state.reason);
}

void FillKeyStore(platform::HWND window) {
    const KeyStoreState state = RefillKeyStore();
    ShowDamagedJournal(state.damagedJournal, window);
    ShowStatus(state.status, state.folder, window, state.reason);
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
        if (ShowStatus(state.status, state.folder, window, state.reason))
            return;
    }
    if (app.keyStoreLevel == kStoreCanSetUp &&
        ShowPrompt(kStoreSetUpQuestion, "Setup KeyStore now", "Don't do this", true, window) == 1) {
        FillKeyStore(window);
    }
    if (const char* notice = KeyStoreLevelNotice(app.keyStoreLevel)) {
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
    const char* question = k > app.keyStoreLevel ? kStoreTooSmallQuestion : kStoreEnoughQuestion;
    if (ShowPrompt(question, "Generate", "Cancel", true, window) == 1)
        TakeFromKeyStore(window);
}

}  // namespace tandrix
