// keystore status | fill | take: the window's KeyStore button as commands. The one file over
// the key store's interface, so that a change of that interface is met here alone.
#include <string>

#include "cli/cli.h"
#include "core/app_state.h"
#include "core/exit_status.h"
#include "keys/key_file.h"
#include "keys/key_generator.h"
#include "keys/key_messages.h"
#include "keys/key_store.h"

namespace tandrix::cli {

namespace {

// What a level tells: the store's size, or the window's notice for it. Answers whether a key
// can be cut.
bool ReportLevel(std::uint32_t level) {
    if (level >= kStoreMinimum) {
        Result("KeyStore holds " + std::to_string(level) + " bytes: " + KeyStorePath());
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

int Status() {
    return ReportLevel(MeasureKeyStore()) ? kExitSuccess : kExitNoKey;
}

int Fill() {
    MeasureKeyStore();
    return ReportLevel(RefillKeyStore()) ? kExitSuccess : kExitNoKey;
}

// The cut key written as the key file and taken from the store, or why not.
int TakeCut(KeyStoreCut& cut) {
    switch (cut.status()) {
        case KeyStoreCutStatus::kNoStore:
            Line(KeyStoreLevelNotice(kStoreNothing));
            return kExitNoKey;
        case KeyStoreCutStatus::kUnreadable:
        case KeyStoreCutStatus::kCannotRead:
            Line(kStoreCannotReadText);
            return kExitNoKey;
        case KeyStoreCutStatus::kNoMemory:
            Line(kMemoryErrorText);
            return kExitNoMemory;
        case KeyStoreCutStatus::kCannotWrite:
            Line(kStoreCannotWriteText);
            return kExitOutputFailed;
        case KeyStoreCutStatus::kReady:
            break;
    }
    const WrittenKeyFile written = WriteKeyFileBytes(cut.key(), cut.keyLength());
    if (!KeyFileWritten(written)) {
        cut.KeepStore();
        return kExitOutputFailed;
    }
    if (!cut.Commit()) {
        // Key material is never handed out twice: the file goes again.
        if (RemoveKeyFile(written.path)) {
            Line(kStoreCannotWriteText);
        } else {
            Line(KeyFileNotWithdrawnText(written.path));
        }
        return kExitOutputFailed;
    }
    Result(written.path);
    return kExitSuccess;
}

int Take(const Arguments& parsed, const Console& console) {
    AppState& app = App();
    const std::string* forPath = parsed.Value("--for");
    if (forPath == nullptr)
        return UsageError("keystore", "take needs --for FILE, the file the key is for");
    if (const int status = MeasureInputFor(*forPath); status != kExitSuccess)
        return status;
    std::string folder;
    if (!TakeOutputFolder(parsed, std::string(app.outputDir.View()), folder))
        return kExitOutputFailed;

    std::uint32_t level = MeasureKeyStore();
    if (level < kStoreMinimum) {
        ReportLevel(level);
        return kExitNoKey;
    }
    const std::uint32_t wanted = NextPowerOfTwo(app.dataLength);
    if (wanted > level)
        level = RefillKeyStore();
    if (wanted > level) {
        if (!parsed.Has("--accept-small-store")) {
            Line(std::string(kStoreTooSmallQuestion) +
                 " (refused; --accept-small-store takes the smaller key)");
            return kExitNoKey;
        }
        Note(console, kStoreTooSmallQuestion);
    } else {
        Note(console, kStoreEnoughQuestion);
    }
    // Asked before anything is cut: keeping the old key file must not cost store bytes.
    app.outputDir.Assign(folder);
    if (!KeyFileMayBeWritten(folder, parsed))
        return kExitOutputFailed;
    KeyStoreCut cut = KeyStoreCut::Begin();
    const int status = TakeCut(cut);
    cut.Finish();
    return status;
}

}  // namespace

int KeyStore(const Words& words) {
    Arguments parsed;
    Console console;
    if (const int status = ParseSubcommand("keystore", words,
                                           {{"--for", true, nullptr},
                                            {"--output", true, "-o"},
                                            {"--force", false, "-f"},
                                            {"--accept-small-store", false, nullptr}},
                                           parsed, console);
        status >= 0)
        return status;
    if (parsed.positional.size() != 1)
        return UsageError("keystore", "give status, fill or take");
    const std::string& action = parsed.positional[0];
    if (action != "take" && (parsed.Has("--for") || parsed.Has("--output") ||
                             parsed.Has("--force") || parsed.Has("--accept-small-store")))
        return UsageError("keystore",
                          "only take takes --for, --output, --force and --accept-small-store");
    if (action == "status")
        return Status();
    if (action == "fill")
        return Fill();
    if (action == "take")
        return Take(parsed, console);
    return UsageError("keystore", "unknown action " + action + "; give status, fill or take");
}

}  // namespace tandrix::cli
