#include "keys/key_store.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "keys/key_store_internal.h"
#include "keys/key_store_journal.h"
#include "platform/file_ranges.h"
#include "platform/files.h"
#include "platform/special_folders.h"

namespace tandrix {

namespace {

// The store's shared parts, and the platform's names they use.
using namespace key_store_internal;
using platform::FileAccess;
using platform::FileDisposition;
using store::OpenExclusive;

std::string AppData() {
    char path[platform::MAX_SPECIAL_PATH] = {};
    if (!platform::SHGetSpecialFolderPathA(nullptr, path, platform::CSIDL_APPDATA,
                                           platform::FALSE)) {
        return std::string();
    }
    return path;
}

KeyStoreState StateOf(const StoreSession& session, const KeyStoreGauge& gauge) {
    return KeyStoreState{session.status, gauge.keyStoreLevel,   session.folder, 0,
                         session.reason, session.damagedJournal};
}

struct OpenPad {
    File file;
    std::string path;
};

OpenPad OpenPadFile(FileAccess access) {
    OpenPad pad{OpenExclusive(FirstPadPath(), access, FileDisposition::kOpenExisting),
                FirstPadPath()};
    if (!pad.file)
        pad = OpenPad{OpenExclusive(SecondPadPath(), access, FileDisposition::kOpenExisting),
                      SecondPadPath()};
    return pad;
}

// A store file that could not be written, and the system's reason; empty when none failed.
// holes: the pad, named by file, was refused for its holes instead.
struct WriteFailure {
    std::string file;
    std::string reason;
    bool holes = false;
};

// Undoes an append that could not be finished. False when even that failed: the journal then
// stays for the recovery.
bool TakeBackAppend(File& storeFile, std::uint64_t storeSize) {
    return platform::SetFileSize(storeFile, storeSize).ok() && storeFile.Flush().ok() &&
           store::RemoveJournal();
}

// Appends a pad of 1,024 bytes or more behind the store's size bytes and empties the pad,
// under the journal. Answers the store's size afterwards, or nothing when the journal stands
// and decides: a step after the store was flushed failed (the fill then only goes forward), or
// undoing an append that failed did. A step that failed tells why in failure.
std::optional<std::uint64_t> AppendPad(File& storeFile, std::uint64_t storeSize,
                                       WriteFailure& failure) {
    OpenPad pad = OpenPadFile(kReadWrite);
    std::uint64_t padSize = 0;
    if (!pad.file || !SizeOf(pad.file, padSize) || padSize < kStoreMinimum)
        return storeSize;
    // A hole reads as zeros: as key material it would be a key of zeros.
    const platform::Result<bool> holes = platform::FileHasHoles(pad.file);
    if (!holes.ok())
        return storeSize;
    if (holes.value) {
        failure = WriteFailure{pad.path, {}, true};
        return storeSize;
    }
    const KeyBlock buffer = store::CopyBuffer();
    if (!buffer)
        return storeSize;
    store::Journal journal;
    journal.kind = store::Journal::Kind::kFill;
    journal.storeSize = storeSize;
    journal.length = padSize;
    journal.pad = pad.path;
    std::string tooLong;
    if (!store::WriteJournal(journal, &tooLong)) {
        failure = WriteFailure{KeyStorePath(), platform::LastErrorText()};
        if (!tooLong.empty())
            failure = WriteFailure{store::JournalPath(), tooLong};
        TellSharedFolder(failure.file, failure.reason);
        return storeSize;
    }
    // The pad is emptied only once the store holds its bytes on the disk, its size included,
    // and the journal says so; before that mark a recovery always undoes the append.
    const std::uint64_t total = storeSize + padSize;
    if (!store::CopyData(pad.file, 0, storeFile, storeSize, padSize, buffer.get()) ||
        !platform::SetFileSize(storeFile, total).ok() || !storeFile.Flush().ok()) {
        // Read before the calls that undo the append can overwrite it.
        failure = WriteFailure{KeyStorePath(), platform::LastErrorText()};
        if (!TakeBackAppend(storeFile, storeSize))
            return std::nullopt;
        return storeSize;
    }
    if (!store::MarkFlushed()) {
        failure = WriteFailure{KeyStorePath(), platform::LastErrorText()};
        return std::nullopt;
    }
    if (!platform::SetFileSize(pad.file, 0).ok() || !pad.file.Flush().ok()) {
        failure = WriteFailure{pad.path, platform::LastErrorText()};
        return std::nullopt;
    }
    store::RemoveJournal();
    return total;
}

// keyStoreLevel when there is no store: what the pad files allow.
std::uint32_t LevelWithoutStore() {
    const OpenPad pad = OpenPadFile(FileAccess::kRead);
    std::uint64_t padSize = 0;
    if (!pad.file || !SizeOf(pad.file, padSize))
        return kStoreNothing;
    return padSize < kStoreMinimum ? kStorePadTooSmall : kStoreCanSetUp;
}

}  // namespace

namespace key_store_internal {

StoreSession OpenSession() {
    StoreSession session;
    // One level only: without the folder above it the store cannot be made.
    platform::CreateDirectoryA(KeyStoreFolder().c_str());
    bool busy = false;
    session.lock =
        platform::OpenLockFile(KeyStoreLockPath(),
                               std::chrono::milliseconds(kStoreLockWaitMilliseconds), &busy)
            .file;
    if (!session.lock) {
        // Without the folder there is no store; a lock file that cannot be opened in it keeps
        // the store from being written.
        const std::string reason = platform::LastErrorText();
        const auto folder = platform::GetFileAttributesA(KeyStoreFolder().c_str());
        if (busy) {
            session.status = KeyStoreStatus::kBusy;
        } else if (folder != platform::INVALID_FILE_ATTRIBUTES &&
                   (folder & platform::FILE_ATTRIBUTE_DIRECTORY) != 0) {
            session.status = KeyStoreStatus::kCannotWrite;
            session.folder = KeyStoreLockPath();
            session.reason = reason;
        } else {
            session.noFolder = true;
        }
        return session;
    }
    // Earlier versions rewrote the store through this copy, which a crash could leave holding
    // bytes that were handed out since; its bytes are never the only ones.
    platform::DeleteFileA((KeyStoreFolder() + "/keyblock.tmp").c_str());
    const store::Recovery recovery = store::Recover();
    switch (recovery.result) {
        case store::RecoveryResult::kNothing:
        case store::RecoveryResult::kFinished:
        case store::RecoveryResult::kGivenBack:
        case store::RecoveryResult::kSetAside:
            break;
        case store::RecoveryResult::kWaitingForMedium:
            session.status = KeyStoreStatus::kWaitingForMedium;
            session.folder = recovery.folder;
            break;
        case store::RecoveryResult::kUnfinished:
            session.status = KeyStoreStatus::kUnfinished;
            break;
        case store::RecoveryResult::kCannotLook:
            session.status = KeyStoreStatus::kCannotLookAtKey;
            session.folder = recovery.folder;
            session.reason = recovery.reason;
            break;
    }
    session.damagedJournal = store::SetAsideJournal();
    return session;
}

std::optional<std::uint64_t> StoreSize() {
    const File storeFile =
        OpenExclusive(KeyStorePath(), FileAccess::kRead, FileDisposition::kOpenExisting);
    std::uint64_t size = 0;
    if (!storeFile || !SizeOf(storeFile, size))
        return std::nullopt;
    return size;
}

void TellSharedFolder(std::string& file, std::string& reason) {
    if (store::StoreFolderIsPrivate())
        return;
    file = KeyStoreFolder();
    reason = kKeyStoreFolderSharedReason;
}

std::optional<std::uint64_t> Fill(StoreSession& session, KeyStoreGauge& app) {
    if (!session.ready() || !session.lock)
        return std::nullopt;
    File storeFile = OpenExclusive(KeyStorePath(), kReadWrite, FileDisposition::kOpenExisting);
    // An empty store made for no pad would only stand in the way of the level the pads give.
    if (!storeFile && OpenPadFile(FileAccess::kRead).file)
        storeFile = OpenExclusive(KeyStorePath(), kReadWrite, FileDisposition::kOpenAlways);
    std::uint64_t size = 0;
    if (!storeFile || !SizeOf(storeFile, size))
        return std::nullopt;
    const std::uint64_t before = size;
    WriteFailure failure;
    std::optional<std::uint64_t> after = AppendPad(storeFile, size, failure);
    if (!after) {
        // The journal decides, and while it stands nothing else may write one.
        storeFile.Close();
        if (store::Recover().result == store::RecoveryResult::kUnfinished)
            session.status = KeyStoreStatus::kUnfinished;
        session.damagedJournal = store::SetAsideJournal();
        after = StoreSize();
        // Gone forward, the pad's bytes are in the store: nothing failed in the end.
        if (after != before)
            failure = WriteFailure{};
    }
    // A journal that still decides is told (kUnfinished) before any failure of this try.
    if (session.ready() && failure.holes) {
        session.status = KeyStoreStatus::kPadHasHoles;
        session.folder = std::move(failure.file);
    } else if (session.ready() && !failure.reason.empty()) {
        session.status = KeyStoreStatus::kCannotWrite;
        session.folder = std::move(failure.file);
        session.reason = std::move(failure.reason);
    }
    size = after.value_or(before);
    app.keyStoreLevel = LevelFromSize(size);
    return size;
}

}  // namespace key_store_internal

std::string KeyStoreFolder() {
    return AppData() + "/Orvantek/Random";
}
std::string KeyStorePath() {
    return KeyStoreFolder() + "/keyblock.txt";
}
std::string FirstPadPath() {
    return AppData() + "/Orvantek/Tockwell/PAD.txt";
}
std::string SecondPadPath() {
    return AppData() + "/Kestrin/Tockwell/PAD.txt";
}
std::string KeyStoreLockPath() {
    return KeyStoreFolder() + "/keyblock.lock";
}

std::string KeyStoreWaitingText(const std::string& folder) {
    return "A key file taken from the KeyStore waits to be finished in \"" + folder +
           "\", which cannot be reached. The KeyStore is left as it is until that folder is back.";
}

std::string KeyStoreCannotLookText(const std::string& folder, const std::string& reason) {
    return "A key file taken from the KeyStore waits to be finished in \"" + folder +
           "\", where it cannot be looked at (" + reason +
           "). The KeyStore is left as it is until it can.";
}

std::string DiscardStagedQuestion(const std::string& folder) {
    return "Discard the key file that waits in \"" + folder +
           "\"? Its key bytes leave the KeyStore for good and are never handed out again.";
}

std::string KeyStoreCannotWriteText(const std::string& path, const std::string& reason) {
    return "The KeyStore cannot be written: \"" + path + "\": " + reason + ". Nothing was changed.";
}

std::uint32_t LevelFromSize(std::uint64_t size) {
    if (size < kStoreMinimum)
        return kStoreEmpty;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(size, kStoreLevelMost));
}

KeyStoreState MeasureKeyStore(KeyStoreGauge& app) {
    StoreSession session = OpenSession();
    if (session.status == KeyStoreStatus::kBusy || session.status == KeyStoreStatus::kCannotWrite)
        return StateOf(session, app);
    if (std::optional<std::uint64_t> size = session.noFolder ? std::nullopt : StoreSize()) {
        app.keyStoreLevel = LevelFromSize(*size);
        if (*size < kStoreMinimum)
            size = Fill(session, app).value_or(*size);
        KeyStoreState state = StateOf(session, app);
        state.size = *size;
        state.discarded = store::DiscardedTotal();
        return state;
    }
    app.keyStoreLevel = LevelWithoutStore();
    return StateOf(session, app);
}

KeyStoreState RefillKeyStore(KeyStoreGauge& gauge) {
    StoreSession session = OpenSession();
    const std::optional<std::uint64_t> size = Fill(session, gauge);
    KeyStoreState state = StateOf(session, gauge);
    state.size = size.value_or(0);
    return state;
}

StagedDiscard DiscardStagedKey(KeyStoreGauge& gauge, const std::string& folder) {
    StagedDiscard discard;
    StoreSession session = OpenSession();
    // The question named a folder without the lock: a take that waits elsewhere now is told,
    // not dropped.
    const bool waits = (session.status == KeyStoreStatus::kWaitingForMedium ||
                        session.status == KeyStoreStatus::kCannotLookAtKey) &&
                       session.folder == folder;
    if (waits) {
        const store::Recovery recovery = store::DiscardWaitingTake();
        discard.discarded = recovery.result == store::RecoveryResult::kFinished;
        session.status = discard.discarded || recovery.result == store::RecoveryResult::kNothing
                             ? KeyStoreStatus::kReady
                             : KeyStoreStatus::kUnfinished;
        session.damagedJournal = store::SetAsideJournal();
    }
    if (session.ready() && session.lock)
        if (const std::optional<std::uint64_t> size = StoreSize())
            gauge.keyStoreLevel = LevelFromSize(*size);
    discard.state = StateOf(session, gauge);
    return discard;
}

}  // namespace tandrix
