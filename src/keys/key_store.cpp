#include "keys/key_store.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "keys/key_file.h"
#include "keys/key_generator.h"
#include "keys/key_store_journal.h"
#include "platform/file_guard.h"
#include "platform/file_ranges.h"
#include "platform/files.h"
#include "platform/link_trust.h"
#include "platform/name_taken.h"
#include "platform/special_folders.h"
#include "platform/take_hold.h"

namespace tandrix {

namespace {

using platform::DWORD;
using platform::HANDLE;
using platform::UniqueHandle;
using store::OpenExclusive;

constexpr DWORD kReadWrite = platform::GENERIC_READ | platform::GENERIC_WRITE;

std::string AppData() {
    char path[platform::MAX_SPECIAL_PATH] = {};
    if (!platform::SHGetSpecialFolderPathA(nullptr, path, platform::CSIDL_APPDATA,
                                           platform::FALSE)) {
        return std::string();
    }
    return path;
}

bool SizeOf(HANDLE file, std::uint64_t& size) {
    return platform::GetFileSizeEx(file, &size) != platform::FALSE;
}

// The store's lock, held for one operation, with what the journal's recovery found.
struct StoreSession {
    UniqueHandle lock;
    KeyStoreStatus status = KeyStoreStatus::kReady;
    std::string folder;
    std::string reason;
    // A journal that failed its checks, set aside now or before.
    std::string damagedJournal;
    // No store folder, so no lock and no store: only the pads can be measured.
    bool noFolder = false;

    bool ready() const { return status == KeyStoreStatus::kReady; }
};

StoreSession OpenSession() {
    StoreSession session;
    // One level only: without the folder above it the store cannot be made.
    platform::CreateDirectoryA(KeyStoreFolder().c_str());
    platform::BOOL busy = platform::FALSE;
    session.lock.reset(
        platform::CreateLockFile(KeyStoreLockPath().c_str(), kStoreLockWaitMilliseconds, &busy));
    if (!session.lock) {
        // Without the folder there is no store; a lock file that cannot be opened in it keeps
        // the store from being written.
        const std::string reason = platform::LastErrorText();
        const DWORD folder = platform::GetFileAttributesA(KeyStoreFolder().c_str());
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

KeyStoreState StateOf(const StoreSession& session, const KeyStoreGauge& gauge) {
    return KeyStoreState{session.status, gauge.keyStoreLevel,   session.folder, 0,
                         session.reason, session.damagedJournal};
}

struct OpenPad {
    UniqueHandle file;
    std::string path;
};

OpenPad OpenPadFile(DWORD access) {
    OpenPad pad{OpenExclusive(FirstPadPath(), access, platform::OPEN_EXISTING), FirstPadPath()};
    if (!pad.file)
        pad = OpenPad{OpenExclusive(SecondPadPath(), access, platform::OPEN_EXISTING),
                      SecondPadPath()};
    return pad;
}

std::optional<std::uint64_t> StoreSize() {
    const UniqueHandle storeFile =
        OpenExclusive(KeyStorePath(), platform::GENERIC_READ, platform::OPEN_EXISTING);
    std::uint64_t size = 0;
    if (!storeFile || !SizeOf(storeFile.get(), size))
        return std::nullopt;
    return size;
}

// A store file that could not be written, and the system's reason; empty when none failed.
// holes: the pad, named by file, was refused for its holes instead.
struct WriteFailure {
    std::string file;
    std::string reason;
    bool holes = false;
};

// A store folder that other accounts may write keeps every journal from being written: that
// folder and that reason, when it is so.
void TellSharedFolder(std::string& file, std::string& reason) {
    if (store::StoreFolderIsPrivate())
        return;
    file = KeyStoreFolder();
    reason = kKeyStoreFolderSharedReason;
}

// Undoes an append that could not be finished. False when even that failed: the journal then
// stays for the recovery.
bool TakeBackAppend(HANDLE storeFile, std::uint64_t storeSize) {
    return platform::SetFileSizeEx(storeFile, storeSize) && platform::FlushFileBuffers(storeFile) &&
           store::RemoveJournal();
}

// Appends a pad of 1,024 bytes or more behind the store's size bytes and empties the pad,
// under the journal. Answers the store's size afterwards, or nothing when the journal stands
// and decides: a step after the store was flushed failed (the fill then only goes forward), or
// undoing an append that failed did. A step that failed tells why in failure.
std::optional<std::uint64_t> AppendPad(HANDLE storeFile, std::uint64_t storeSize,
                                       WriteFailure& failure) {
    const OpenPad pad = OpenPadFile(kReadWrite);
    std::uint64_t padSize = 0;
    if (!pad.file || !SizeOf(pad.file.get(), padSize) || padSize < kStoreMinimum)
        return storeSize;
    // A hole reads as zeros: as key material it would be a key of zeros.
    platform::BOOL holes = platform::FALSE;
    if (!platform::FileHasHoles(pad.file.get(), &holes))
        return storeSize;
    if (holes) {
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
    if (!store::CopyData(pad.file.get(), 0, storeFile, storeSize, padSize, buffer.get()) ||
        !platform::SetFileSizeEx(storeFile, total) || !platform::FlushFileBuffers(storeFile)) {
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
    if (!platform::SetFileSizeEx(pad.file.get(), 0) ||
        !platform::FlushFileBuffers(pad.file.get())) {
        failure = WriteFailure{pad.path, platform::LastErrorText()};
        return std::nullopt;
    }
    store::RemoveJournal();
    return total;
}

// The fill, with the session's lock held. Answers the store's size afterwards, nothing when
// there is no store that could be opened, or none and no pad to make one of. A pad that could
// not be appended makes the session kCannotWrite, with the system's reason; one whose journal
// still decides, kUnfinished.
std::optional<std::uint64_t> Fill(StoreSession& session, KeyStoreGauge& app) {
    if (!session.ready() || !session.lock)
        return std::nullopt;
    UniqueHandle storeFile = OpenExclusive(KeyStorePath(), kReadWrite, platform::OPEN_EXISTING);
    // An empty store made for no pad would only stand in the way of the level the pads give.
    if (!storeFile && OpenPadFile(platform::GENERIC_READ).file)
        storeFile = OpenExclusive(KeyStorePath(), kReadWrite, platform::OPEN_ALWAYS);
    std::uint64_t size = 0;
    if (!storeFile || !SizeOf(storeFile.get(), size))
        return std::nullopt;
    const std::uint64_t before = size;
    WriteFailure failure;
    std::optional<std::uint64_t> after = AppendPad(storeFile.get(), size, failure);
    if (!after) {
        // The journal decides, and while it stands nothing else may write one.
        storeFile.reset();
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

// The key file's bytes from the store's front, in a temporary beside keyPath, flushed; then
// recorded as staged. False (and nothing left behind) when any of it fails; unflushed then
// tells that a temporary was made and its removal could not be flushed: the journal, in
// another folder, must stay until the recovery removes it again.
bool StageKey(HANDLE storeFile, const store::Journal& journal, platform::BYTE* buffer,
              bool& unflushed) {
    UniqueHandle key(platform::CreateFileA(journal.temporary.c_str(), platform::GENERIC_WRITE, 0,
                                           platform::CREATE_NEW,
                                           platform::FILE_ATTRIBUTE_OWNER_ONLY));
    const bool made = static_cast<bool>(key);
    const bool written =
        key && store::CopyData(storeFile, 0, key.get(), 0, journal.length, buffer) &&
        platform::SetFileSizeEx(key.get(), journal.length) && platform::FlushFileBuffers(key.get());
    const bool closed = key.reset();
    if (written && closed && platform::FlushFolderOfFile(journal.temporary.c_str()) &&
        store::MarkStaged())
        return true;
    platform::DeleteFileA(journal.temporary.c_str());
    unflushed = made && !platform::FlushFolderOfFile(journal.temporary.c_str());
    return false;
}

// Whether what stands at path could be replaced by the take's rename: what the journal's
// recovery lets it replace (a link of the user's own is replaced itself, never followed), and
// a file held by nobody.
bool MayReplace(const std::string& path) {
    if (!store::KeyFileMayBeReplaced(path))
        return false;
    const platform::FileGuard file = platform::GuardOf(path.c_str());
    return !file.exists || file.link ||
           static_cast<bool>(OpenExclusive(path, platform::GENERIC_READ, platform::OPEN_EXISTING));
}

// Whether a file, or a link, has the key file's name; a folder there cannot be written at all.
bool KeyFileNameTaken(const std::string& path) {
    const DWORD attributes = platform::GetFileAttributesA(path.c_str());
    return platform::NameIsTaken(path.c_str()) &&
           (attributes == platform::INVALID_FILE_ATTRIBUTES ||
            (attributes & platform::FILE_ATTRIBUTE_DIRECTORY) == 0);
}

// keyStoreLevel when there is no store: what the pad files allow.
std::uint32_t LevelWithoutStore() {
    const OpenPad pad = OpenPadFile(platform::GENERIC_READ);
    std::uint64_t padSize = 0;
    if (!pad.file || !SizeOf(pad.file.get(), padSize))
        return kStoreNothing;
    return padSize < kStoreMinimum ? kStorePadTooSmall : kStoreCanSetUp;
}

KeyTakeResult TakeResultOf(KeyStoreStatus status) {
    switch (status) {
        case KeyStoreStatus::kBusy:
            return KeyTakeResult::kBusy;
        case KeyStoreStatus::kWaitingForMedium:
            return KeyTakeResult::kWaitingForMedium;
        case KeyStoreStatus::kUnfinished:
            return KeyTakeResult::kUnfinished;
        case KeyStoreStatus::kCannotLookAtKey:
            return KeyTakeResult::kCannotLookAtKey;
        case KeyStoreStatus::kCannotWrite:
            return KeyTakeResult::kCannotWriteStore;
        case KeyStoreStatus::kReady:
        case KeyStoreStatus::kPadHasHoles:
            break;
    }
    return KeyTakeResult::kNoStore;
}

// What a take whose key is staged answers when its recovery did not finish it.
KeyTakeResult StoppedTakeResult(store::RecoveryResult result) {
    switch (result) {
        case store::RecoveryResult::kWaitingForMedium:
            return KeyTakeResult::kWaitingForMedium;
        case store::RecoveryResult::kCannotLook:
            return KeyTakeResult::kCannotLookAtKey;
        case store::RecoveryResult::kSetAside:
            return KeyTakeResult::kJournalSetAside;
        case store::RecoveryResult::kNothing:
        case store::RecoveryResult::kFinished:
        case store::RecoveryResult::kGivenBack:
        case store::RecoveryResult::kUnfinished:
            break;
    }
    return KeyTakeResult::kUnfinished;
}

// The cut of a take decided by TakeKey: take.keyLength bytes from the store's front into
// take.keyPath, with the lock held.
void Cut(KeyTake& take, bool replace, KeyStoreGauge& app) {
    const std::string& keyPath = take.keyPath;
    UniqueHandle storeFile = OpenExclusive(KeyStorePath(), kReadWrite, platform::OPEN_EXISTING);
    std::uint64_t size = 0;
    if (!storeFile) {
        take.result = KeyTakeResult::kNoStore;
        return;
    }
    if (!SizeOf(storeFile.get(), size) || size < take.keyLength) {
        take.result = KeyTakeResult::kCannotRead;
        return;
    }
    const std::uint64_t length = take.keyLength;
    const KeyBlock buffer = store::CopyBuffer();
    if (!buffer) {
        take.result = KeyTakeResult::kNoMemory;
        return;
    }
    if (!MayReplace(keyPath)) {
        take.result = KeyTakeResult::kCannotWriteKey;
        return;
    }
    store::Journal journal;
    journal.kind = store::Journal::Kind::kTake;
    journal.storeSize = size;
    journal.length = length;
    journal.discard = store::DiscardFor(storeFile.get(), size, length);
    journal.discardedTotal = store::DiscardedTotal() + journal.discard;
    journal.target = keyPath;
    journal.replace = replace;
    char name[64] = {};
    platform::MakeTemporaryName(".tandrix-take-", name, sizeof name);
    journal.temporary = store::FolderOf(keyPath) + "/" + name;
    store::RecordMediumOf(journal);
    std::string tooLong;
    if (!store::WriteJournal(journal, &tooLong)) {
        take.result = KeyTakeResult::kCannotWriteStore;
        if (!tooLong.empty()) {
            take.folder = store::JournalPath();
            take.reason = tooLong;
        }
        TellSharedFolder(take.folder, take.reason);
        return;
    }
    // The key is complete on the disk under its temporary name before the store is cut; from
    // the staging on, the take only goes forward, here or in the next operation's recovery.
    bool unflushed = false;
    if (!StageKey(storeFile.get(), journal, buffer.get(), unflushed)) {
        if (!unflushed)
            store::RemoveJournal();
        take.result = KeyTakeResult::kCannotWriteKey;
        return;
    }
    storeFile.reset();
    store::Recovery recovery = store::Recover();
    if (recovery.result == store::RecoveryResult::kUnfinished)
        recovery = store::Recover();
    if (recovery.result == store::RecoveryResult::kGivenBack) {
        take.level = app.keyStoreLevel = LevelFromSize(size - journal.discard);
        take.result = KeyTakeResult::kKeyFileExists;
        return;
    }
    if (recovery.result != store::RecoveryResult::kFinished) {
        if (const std::optional<std::uint64_t> left = StoreSize())
            app.keyStoreLevel = LevelFromSize(*left);
        take.level = app.keyStoreLevel;
        take.result = StoppedTakeResult(recovery.result);
        take.folder = recovery.folder;
        take.reason = recovery.reason;
        return;
    }
    take.level = app.keyStoreLevel = LevelFromSize(size - length - journal.discard);
    take.result = KeyTakeResult::kTaken;
}

}  // namespace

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

KeyTake TakeKeyFromStore(KeyStoreGauge& gauge, const std::string& keyPath,
                         std::uint32_t dataLength) {
    KeyTakeRequest request;
    request.folder = store::FolderOf(keyPath);
    request.dataLength = dataLength;
    request.acceptSmall = true;
    request.replace = true;
    return TakeKey(gauge, request);
}

KeyTake TakeKey(KeyStoreGauge& app, const KeyTakeRequest& request) {
    KeyTake take;
    take.keyPath = KeyFileTargetIn(request.folder);
    const std::uint32_t wanted = NextPowerOfTwo(request.dataLength);
    if (wanted == 0) {
        take.result = KeyTakeResult::kInputTooLarge;
        return take;
    }
    StoreSession session = OpenSession();
    take.level = app.keyStoreLevel;
    take.damagedJournal = session.damagedJournal;
    if (!session.ready() || !session.lock) {
        take.result = TakeResultOf(session.status);
        take.folder = session.folder;
        take.reason = session.reason;
        return take;
    }
    // Measured, filled and decided with the lock held, so that what the user was told is
    // what is cut.
    std::optional<std::uint64_t> measured = StoreSize();
    if (measured && (*measured < wanted || *measured < kStoreMinimum)) {
        measured = Fill(session, app);
        take.damagedJournal = session.damagedJournal;
        if (session.status == KeyStoreStatus::kPadHasHoles)
            take.padWithHoles = session.folder;
        if (session.status == KeyStoreStatus::kCannotWrite) {
            take.fillFailedFile = session.folder;
            take.fillFailedReason = session.reason;
        }
        if (session.status == KeyStoreStatus::kUnfinished) {
            // The fill's journal stands: no take may write its own over it.
            take.result = KeyTakeResult::kUnfinished;
            return take;
        }
    }
    if (!measured) {
        take.result = KeyTakeResult::kNoStore;
        return take;
    }
    take.level = app.keyStoreLevel = LevelFromSize(*measured);
    if (*measured < kStoreMinimum) {
        take.result = KeyTakeResult::kNoStore;
        return take;
    }
    const std::uint64_t length = std::min<std::uint64_t>(wanted, *measured);
    take.keyLength = static_cast<std::uint32_t>(length);
    take.shortOfInput = length < wanted;
    if (request.offerOnly || (take.shortOfInput && !request.acceptSmall) ||
        (request.expectedLength != 0 && request.expectedLength != length)) {
        take.result = KeyTakeResult::kOffered;
        return take;
    }
    if (take.keyPath.empty()) {
        take.result = KeyTakeResult::kCannotWriteKey;
        return take;
    }
    // Checked before the journal names the key's folder, so that nothing is made there.
    take.refusedLink = platform::FindRefusedLink(take.keyPath.c_str());
    if (take.refusedLink) {
        take.result = KeyTakeResult::kLinkRefused;
        return take;
    }
    if (!request.replace && KeyFileNameTaken(take.keyPath)) {
        take.result = KeyTakeResult::kKeyFileExists;
        return take;
    }
    platform::HoldKeyTakeIfTestAsks();
    Cut(take, request.replace, app);
    // A take that failed as its fill did is told once, by its own outcome.
    if (take.result == KeyTakeResult::kCannotWriteStore && take.folder == take.fillFailedFile &&
        take.reason == take.fillFailedReason) {
        take.fillFailedFile.clear();
        take.fillFailedReason.clear();
    }
    // The take's own journal may have been set aside by its recovery.
    take.damagedJournal = store::SetAsideJournal();
    return take;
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
