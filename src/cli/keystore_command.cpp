// keystore status | fill | take | discard-staged: the window's KeyStore button as commands,
// and the way out for a key file whose medium will not come back. The one file over
// the key store's interface, so that a change of that interface is met here alone.
#include <algorithm>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/commands.h"
#include "cli/json.h"
#include "cli/option_names.h"
#include "core/exit_status.h"
#include "core/shown_text.h"
#include "keys/key_file.h"
#include "keys/key_generator.h"
#include "keys/key_messages.h"
#include "keys/key_store.h"
#include "platform/terminal.h"

namespace tandrix::cli {

namespace {

// What a level tells: the store's size (its real size, which the level saturates at 4 GiB),
// or the window's notice for it. Answers whether a key can be cut.
bool ReportLevel(std::uint32_t level, std::uint64_t size = 0) {
    if (level >= kStoreMinimum) {
        Result("KeyStore holds " + std::to_string(std::max<std::uint64_t>(level, size)) +
               " bytes: " + KeyStorePath());
        return true;
    }
    if (level == kStoreCanSetUp) {
        Line(std::string(kStoreSetUpQuestion) + " (tandrix-cli keystore fill sets it up)");
        return false;
    }
    if (const char* notice = KeyStoreLevelNotice(level))
        Line(notice);
    return false;
}

// A damaged journal set aside, told once per command however many store operations it runs.
void ReportDamagedJournal(const std::string& path) {
    static std::string told;
    if (path.empty() || path == told)
        return;
    told = path;
    Line(DamagedJournalText(path));
}

// What kept a store operation from running, as one line; kExitSuccess when nothing did.
int ReportState(const KeyStoreState& state) {
    ReportDamagedJournal(state.damagedJournal);
    switch (state.status) {
        case KeyStoreStatus::kReady:
            return kExitSuccess;
        case KeyStoreStatus::kBusy:
            Line(kKeyStoreBusyText);
            break;
        case KeyStoreStatus::kWaitingForMedium:
            Line(KeyStoreWaitingText(state.folder));
            break;
        case KeyStoreStatus::kUnfinished:
            Line(kKeyStoreUnfinishedText);
            break;
        case KeyStoreStatus::kCannotLookAtKey:
            Line(KeyStoreCannotLookText(state.folder, state.reason));
            break;
        case KeyStoreStatus::kCannotWrite:
            Line(KeyStoreCannotWriteText(state.folder, state.reason));
            return kExitOutputFailed;
        case KeyStoreStatus::kPadHasHoles:
            Line(PadHasHolesText(state.folder));
            return kExitOutputFailed;
    }
    return kExitNoKey;
}

// The store's size and the bytes that cuts rounded up to the block discarded so far, as one
// JSON object; what kept the store from being measured stays a line of its own.
int Status(KeyStoreGauge& gauge, bool json) {
    const KeyStoreState state = MeasureKeyStore(gauge);
    if (const int status = ReportState(state); status != kExitSuccess)
        return status;
    if (json) {
        // The level saturates at 4 GiB; the size is the real one.
        const bool holds = state.level >= kStoreMinimum;
        const std::uint64_t size = std::max<std::uint64_t>(state.size, holds ? state.level : 0);
        JsonResult("{\"path\":" + JsonString(KeyStorePath()) + ",\"size\":" + std::to_string(size) +
                   ",\"discarded\":" + std::to_string(state.discarded) + "}");
        return state.level >= kStoreMinimum ? kExitSuccess : kExitNoKey;
    }
    const bool holds = ReportLevel(state.level, state.size);
    if (state.discarded != 0)
        Result("Cuts rounded up to the block discarded " + std::to_string(state.discarded) +
               " bytes so far (never handed out)");
    return holds ? kExitSuccess : kExitNoKey;
}

int Fill(KeyStoreGauge& gauge) {
    if (const int status = ReportState(MeasureKeyStore(gauge)); status != kExitSuccess)
        return status;
    const KeyStoreState state = RefillKeyStore(gauge);
    if (const int status = ReportState(state); status != kExitSuccess)
        return status;
    // Neither store nor pad: the fill's input is missing, and nothing was made.
    if (state.level == kStoreNothing) {
        Line(KeyStoreLevelNotice(kStoreNothing));
        return kExitInputRefused;
    }
    return ReportLevel(state.level, state.size) ? kExitSuccess : kExitNoKey;
}

// The take's outcome as the window tells it, with its exit status.
int ReportTake(const KeyTake& take, const Console& console, KeyStoreGauge& gauge) {
    ReportDamagedJournal(take.damagedJournal);
    if (!take.padWithHoles.empty())
        Line(PadHasHolesText(take.padWithHoles));
    if (!take.fillFailedReason.empty())
        Line(KeyStoreCannotWriteText(take.fillFailedFile, take.fillFailedReason));
    switch (take.result) {
        case KeyTakeResult::kTaken:
            // A key shorter than the input is a warning; one as long, the window's note.
            if (take.shortOfInput) {
                Warning(console, kStoreTooSmallQuestion);
            } else {
                Note(console, kStoreEnoughQuestion);
            }
            Result(take.keyPath);
            return kExitSuccess;
        case KeyTakeResult::kOffered:
            Line(std::string(kStoreTooSmallQuestion) +
                 " (refused; --accept-small-store takes the smaller key)");
            return kExitNoKey;
        case KeyTakeResult::kNoStore:
            // Without a store that could be opened, the pads tell what there is.
            ReportLevel(take.level == kStoreEmpty ? kStoreEmpty : MeasureKeyStore(gauge).level);
            return kExitNoKey;
        case KeyTakeResult::kInputTooLarge:
            Line(kKeyStoreInputTooLargeText);
            return kExitInputRefused;
        case KeyTakeResult::kKeyFileExists:
            Line(std::string(kKeyFileExistsText) + " \"" + take.keyPath +
                 "\" (refused; --force replaces it)");
            return kExitOutputFailed;
        case KeyTakeResult::kNoMemory:
            Line(kMemoryErrorText);
            return kExitNoMemory;
        case KeyTakeResult::kCannotRead:
            Line(kStoreCannotReadText);
            return kExitNoKey;
        case KeyTakeResult::kCannotWriteKey:
            Line(KeyFileWriteErrorText(take.keyPath));
            return kExitOutputFailed;
        case KeyTakeResult::kLinkRefused:
            Line(RefusedLinkText(*take.refusedLink));
            return kExitOutputFailed;
        case KeyTakeResult::kCannotWriteStore:
            Line(take.reason.empty() ? std::string(kStoreCannotWriteText)
                                     : KeyStoreCannotWriteText(take.folder, take.reason));
            return kExitOutputFailed;
        case KeyTakeResult::kUnfinished:
            return ReportState({KeyStoreStatus::kUnfinished, kStoreNothing, {}, 0, {}, {}});
        case KeyTakeResult::kBusy:
            return ReportState({KeyStoreStatus::kBusy, kStoreNothing, {}, 0, {}, {}});
        case KeyTakeResult::kWaitingForMedium:
            return ReportState(
                {KeyStoreStatus::kWaitingForMedium, kStoreNothing, take.folder, 0, {}, {}});
        case KeyTakeResult::kCannotLookAtKey:
            return ReportState(
                {KeyStoreStatus::kCannotLookAtKey, kStoreNothing, take.folder, 0, take.reason, {}});
        case KeyTakeResult::kJournalSetAside:
            // Told above, as every store operation tells it.
            return kExitNoKey;
    }
    return kExitNoKey;
}

int Take(const Arguments& parsed, const Console& console, KeyStoreGauge& gauge) {
    const std::string* forPath = parsed.Value(kForOption);
    if (forPath == nullptr)
        return UsageError(kKeyStoreCommand, std::string("take needs ") + kForOption +
                                                " FILE, the file the key is for");
    MeasuredInput input;
    if (const int status = MeasureInputFor(*forPath, input); status != kExitSuccess)
        return status;
    std::string folder;
    if (!TakeOutputFolder(parsed, input.folder, folder))
        return kExitOutputFailed;
    const WrittenKeyFile target = KeyFileInOutputDir(folder);
    if (target.result == KeyFileWrite::kPathTooLong) {
        KeyFileWritten(target);
        return kExitOutputFailed;
    }
    // The store's size, the question of a store too small and whether KeyFile.txt may be
    // written are all decided under the lock that cuts.
    KeyTakeRequest request;
    request.folder = folder;
    request.dataLength = input.dataLength;
    request.acceptSmall = parsed.Has(kAcceptSmallStoreOption);
    request.replace = parsed.Has(kForceOption);
    return ReportTake(TakeKey(gauge, request), console, gauge);
}

// Drops a key file that waits for its medium, once the user confirmed it on a terminal or
// gave --yes: its key bytes leave the store for good.
int DiscardStaged(const Arguments& parsed, KeyStoreGauge& gauge) {
    const KeyStoreState state = MeasureKeyStore(gauge);
    const bool waits = state.status == KeyStoreStatus::kWaitingForMedium ||
                       state.status == KeyStoreStatus::kCannotLookAtKey;
    if (!waits) {
        if (const int status = ReportState(state); status != kExitSuccess)
            return status;
        Line(kNoStagedKeyText);
        return kExitNoKey;
    }
    ReportState(state);
    const std::string question = DiscardStagedQuestion(state.folder);
    if (!parsed.Has(kYesOption)) {
        if (!platform::StandardInputIsTerminal()) {
            Line(question + " (refused; --yes discards it without asking)");
            return kExitNoKey;
        }
        if (!platform::ConfirmOnTerminal(ShownText(question).c_str())) {
            Line("Nothing was discarded.");
            return kExitNoKey;
        }
    }
    const StagedDiscard discard = DiscardStagedKey(gauge, state.folder);
    if (!discard.discarded) {
        if (const int status = ReportState(discard.state); status != kExitSuccess)
            return status;
        Line(kNoStagedKeyText);
        return kExitNoKey;
    }
    Line("The key file was discarded: its key bytes are gone from the KeyStore for good.");
    ReportDamagedJournal(discard.state.damagedJournal);
    ReportLevel(discard.state.level);
    return kExitSuccess;
}

// "status, fill, take or discard-staged", from the command's declaration.
std::string ActionList() {
    const std::vector<Action>& actions = FindCommand(kKeyStoreCommand)->actions;
    std::string list;
    for (std::size_t i = 0; i < actions.size(); ++i) {
        list += i == 0 ? "" : i + 1 == actions.size() ? " or " : ", ";
        list += actions[i].name;
    }
    return list;
}

}  // namespace

int KeyStore(const Arguments& parsed, const Console& console) {
    if (parsed.positional.size() != 1)
        return UsageError(kKeyStoreCommand, "give " + ActionList());
    const std::string& action = parsed.positional[0];
    if (action != "take" && (parsed.Has(kForOption) || parsed.Has(kOutputOption) ||
                             parsed.Has(kForceOption) || parsed.Has(kAcceptSmallStoreOption)))
        return UsageError(kKeyStoreCommand, std::string("only take takes ") + kForOption + ", " +
                                                kOutputOption + ", " + kForceOption + " and " +
                                                kAcceptSmallStoreOption);
    if (action != "discard-staged" && parsed.Has(kYesOption))
        return UsageError(kKeyStoreCommand, std::string("only discard-staged takes ") + kYesOption);
    if (action != "status" && parsed.Has(kJsonOption))
        return UsageError(kKeyStoreCommand, std::string("only status takes ") + kJsonOption);
    // The level this run has measured: a busy store leaves it as it was.
    KeyStoreGauge gauge;
    if (action == "status")
        return Status(gauge, parsed.Has(kJsonOption));
    if (action == "fill")
        return Fill(gauge);
    if (action == "take")
        return Take(parsed, console, gauge);
    if (action == "discard-staged")
        return DiscardStaged(parsed, gauge);
    return UsageError(kKeyStoreCommand, "unknown action " + action + "; give " + ActionList());
}

}  // namespace tandrix::cli
