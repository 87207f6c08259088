#include "ui/key_store_presenter.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "keys/key_file.h"
#include "keys/key_generator.h"
#include "keys/key_messages.h"
#include "keys/key_store.h"
#include "ui/app_state.h"
#include "ui/key_file_presenter.h"
#include "ui/main_window.h"
#include "ui/notice_texts.h"
#include "ui/prompt_box.h"

namespace tandrix {

namespace {

// The start-up check met a busy store, or one it could not write: the button measures again
// before it goes on.
std::atomic<bool> checkPending{false};
// The user was told about a key file waiting for its folder.
std::atomic<bool> toldWaiting{false};

bool MeasureAgain(KeyStoreStatus status) {
    return status == KeyStoreStatus::kBusy || status == KeyStoreStatus::kCannotWrite;
}

// Tells what kept a store operation from running; false when nothing did.
bool ShowStatus(const KeyStoreState& state, platform::HWND window) {
    const std::string& folder = state.folder;
    switch (state.status) {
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
            ShowPromptWithHelp(KeyStoreCannotLookText(folder, state.reason).c_str(), window);
            return true;
        case KeyStoreStatus::kCannotWrite:
            ShowPromptWithHelp(KeyStoreCannotWriteText(folder, state.reason).c_str(), window);
            return true;
        case KeyStoreStatus::kPadHasHoles:
            ShowPromptWithHelp(PadHasHolesNotice(folder).ForHere().c_str(), window);
            return true;
    }
    return false;
}

// Told by every store operation while a damaged journal stands set aside.
void ShowDamagedJournal(const std::string& path, platform::HWND window) {
    if (!path.empty())
        ShowPromptWithHelp(DamagedJournalNotice(path).ForHere().c_str(), window);
}

// toldDamaged: the operation told of the damaged journal before its question already.
void ShowTake(const KeyTake& take, platform::HWND window, bool toldDamaged = false) {
    if (!toldDamaged)
        ShowDamagedJournal(take.damagedJournal, window);
    if (!take.padWithHoles.empty())
        ShowPromptWithHelp(PadHasHolesNotice(take.padWithHoles).ForHere().c_str(), window);
    if (!take.fillFailedReason.empty())
        ShowStatus({KeyStoreStatus::kCannotWrite,
                    kStoreNothing,
                    take.fillFailedFile,
                    0,
                    take.fillFailedReason,
                    {}},
                   window);
    switch (take.result) {
        case KeyTakeResult::kTaken:
            LoadKeyFile(take.keyPath.c_str(), window);
            return;
        case KeyTakeResult::kOffered:
            return;
        case KeyTakeResult::kNoStore:
            if (const char* notice = KeyStoreLevelNotice(take.level))
                ShowPromptWithHelp(notice, window);
            return;
        case KeyTakeResult::kKeyFileExists:
            // Asked and answered by TakeAgreed.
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
            if (!take.reason.empty())
                ShowStatus(
                    {KeyStoreStatus::kCannotWrite, kStoreNothing, take.folder, 0, take.reason, {}},
                    window);
            else
                ShowPromptWithHelp(kStoreCannotWriteText, window);
            return;
        case KeyTakeResult::kUnfinished:
            LoadKeyFile("", window);
            ShowStatus({KeyStoreStatus::kUnfinished, kStoreNothing, {}, 0, {}, {}}, window);
            return;
        case KeyTakeResult::kBusy:
            ShowStatus({KeyStoreStatus::kBusy, kStoreNothing, {}, 0, {}, {}}, window);
            return;
        case KeyTakeResult::kWaitingForMedium:
            ShowStatus({KeyStoreStatus::kWaitingForMedium, kStoreNothing, take.folder, 0, {}, {}},
                       window);
            return;
        case KeyTakeResult::kCannotLookAtKey:
            LoadKeyFile("", window);
            ShowStatus(
                {KeyStoreStatus::kCannotLookAtKey, kStoreNothing, take.folder, 0, take.reason, {}},
                window);
            return;
        case KeyTakeResult::kJournalSetAside:
            // Told above, as every store operation tells it.
            LoadKeyFile("", window);
            return;
    }
}

// A take of expectedLength bytes (0: what the store holds) for the loaded input into the
// output folder, once the user agreed to replace an existing KeyFile.txt; asked again when
// one appears before the cut. Answers kOffered, cutting nothing, when the store would now
// give another length; nothing when the user kept the old key file or the output folder was
// refused (and told).
std::optional<KeyTake> TakeAgreed(platform::HWND window, std::uint32_t expectedLength,
                                  bool acceptSmall) {
    // Asked before anything is cut: keeping the old key file must not cost store bytes.
    // A link at the name counts as a file there, as MayWriteKeyFile asked about it.
    const bool existed = OutputNameTaken(KeyFileTarget(window));
    if (!MayWriteKeyFile(window))
        return std::nullopt;
    if (PrepareKeyFileTarget(window).empty())
        return std::nullopt;
    KeyTakeRequest request;
    request.folder = std::string(App().outputDir.View());
    request.dataLength = App().dataLength;
    request.acceptSmall = acceptSmall;
    request.expectedLength = expectedLength;
    request.replace = existed;
    KeyTake take = TakeKey(App(), request);
    if (take.result == KeyTakeResult::kKeyFileExists &&
        ShowPrompt(kKeyFileExistsText, "Replace", "Keep it", true, window) == 1) {
        request.replace = true;
        take = TakeKey(App(), request);
    }
    return take;
}

}  // namespace

void CheckKeyStore(platform::HWND window) {
    const KeyStoreState state = MeasureKeyStore(App());
    ShowDamagedJournal(state.damagedJournal, window);
    // A busy store at start-up is not worth a prompt: the button asks again.
    checkPending = MeasureAgain(state.status);
    if (state.status == KeyStoreStatus::kWaitingForMedium && !toldWaiting)
        ShowStatus(state, window);
    if (state.status == KeyStoreStatus::kUnfinished ||
        state.status == KeyStoreStatus::kCannotLookAtKey ||
        state.status == KeyStoreStatus::kPadHasHoles)
        ShowStatus(state, window);
}

void FillKeyStore(platform::HWND window) {
    const KeyStoreState state = RefillKeyStore(App());
    ShowDamagedJournal(state.damagedJournal, window);
    ShowStatus(state, window);
}

void TakeFromKeyStore(platform::HWND window) {
    if (const std::optional<KeyTake> take = TakeAgreed(window, 0, true))
        ShowTake(*take, window);
    UpdateControls(window);
}

void KeyStoreCommand(platform::HWND window) {
    AppState& app = App();
    if (checkPending) {
        const KeyStoreState state = MeasureKeyStore(App());
        checkPending = MeasureAgain(state.status);
        if (ShowStatus(state, window))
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

    // What a take would give now (the store filled first when it holds less than the key);
    // the question is asked without the store's lock, and the take cuts only what was agreed.
    KeyTakeRequest request;
    request.dataLength = app.dataLength;
    request.offerOnly = true;
    KeyTake offer = TakeKey(App(), request);
    // Told before the question, which the user may cancel.
    const bool toldDamaged =
        offer.result == KeyTakeResult::kOffered && !offer.damagedJournal.empty();
    if (toldDamaged)
        ShowDamagedJournal(offer.damagedJournal, window);
    while (offer.result == KeyTakeResult::kOffered) {
        const char* question = offer.shortOfInput ? kStoreTooSmallQuestion : kStoreEnoughQuestion;
        if (ShowPrompt(question, "Generate", "Cancel", true, window) != 1)
            return;
        // A store that changed meanwhile is offered again as it is now.
        const std::optional<KeyTake> take = TakeAgreed(window, offer.keyLength, offer.shortOfInput);
        if (!take) {
            UpdateControls(window);
            return;
        }
        offer = *take;
    }
    ShowTake(offer, window, toldDamaged);
    UpdateControls(window);
}

}  // namespace tandrix
