#include "keys/key_store.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "core/app_state.h"
#include "keys/key_generator.h"
#include "keys/key_store_journal.h"
#include "platform/file_guard.h"
#include "platform/file_ranges.h"
#include "platform/files.h"
#include "platform/link_trust.h"
#include "platform/special_folders.h"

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
    // A journal that failed its checks, set aside now or before.
    std::string damagedJournal;
    std::string reason;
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
        // Without the folder there is no store; a lock file that cannot be opened in it is
        // as good as held.
        const DWORD folder = platform::GetFileAttributesA(KeyStoreFolder().c_str());
        if (busy || (folder != platform::INVALID_FILE_ATTRIBUTES &&
                     (folder & platform::FILE_ATTRIBUTE_DIRECTORY) != 0))
            session.status = KeyStoreStatus::kBusy;
        else
            session.noFolder = true;
        return session;
    }
    // Earlier versions rewrote the store through this copy, which a crash could leave holding
    // bytes that were handed out since; its bytes are never the only ones.
    platform::DeleteFileA((KeyStoreFolder() + "/keyblock.tmp").c_str());
    const store::Recovery recovery = store::Recover();
    switch (recovery.result) {
        case store::RecoveryResult::kNothing:
        case store::RecoveryResult::kFinished:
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

KeyStoreState StateOf(const StoreSession& session) {
    return KeyStoreState{session.status, App().keyStoreLevel, session.folder,
                         session.damagedJournal, session.reason};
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

// Undoes an append that could not be finished. False when even that failed: the journal then
// stays for the recovery.
bool TakeBackAppend(HANDLE storeFile, std::uint64_t storeSize) {
    return platform::SetFileSizeEx(storeFile, storeSize) && platform::FlushFileBuffers(storeFile) &&
           store::RemoveJournal();
}

// Appends a pad of 1,024 bytes or more behind the store's size bytes and empties the pad,
// under the journal. Answers the store's size afterwards, or nothing when a step after the
// store was flushed failed: the fill then only goes forward, and the journal decides.
std::optional<std::uint64_t> AppendPad(HANDLE storeFile, std::uint64_t storeSize) {
    const OpenPad pad = OpenPadFile(kReadWrite);
    std::uint64_t padSize = 0;
    if (!pad.file || !SizeOf(pad.file.get(), padSize) || padSize < kStoreMinimum)
        return storeSize;
    const KeyBlock buffer = store::CopyBuffer();
    if (!buffer)
        return storeSize;
    store::Journal journal;
    journal.kind = store::Journal::Kind::kFill;
    journal.storeSize = storeSize;
    journal.length = padSize;
    journal.pad = pad.path;
    if (!store::WriteJournal(journal))
        return storeSize;
    // The pad is emptied only once the store holds its bytes on the disk, its size included,
    // and the journal says so; before that mark a recovery always undoes the append.
    const std::uint64_t total = storeSize + padSize;
    if (!store::CopyData(pad.file.get(), 0, storeFile, storeSize, padSize, buffer.get()) ||
        !platform::SetFileSizeEx(storeFile, total) || !platform::FlushFileBuffers(storeFile)) {
        TakeBackAppend(storeFile, storeSize);
        return storeSize;
    }
    if (!store::MarkFlushed() || !platform::SetFileSizeEx(pad.file.get(), 0) ||
        !platform::FlushFileBuffers(pad.file.get()))
        return std::nullopt;
    store::RemoveJournal();
    return total;
}

// The fill, with the session's lock held.
void Fill(const StoreSession& session) {
    AppState& app = App();
    if (!session.ready() || !session.lock)
        return;
    UniqueHandle storeFile = OpenExclusive(KeyStorePath(), kReadWrite, platform::OPEN_ALWAYS);
    std::uint64_t size = 0;
    if (!storeFile || !SizeOf(storeFile.get(), size))
        return;
    std::optional<std::uint64_t> after = AppendPad(storeFile.get(), size);
    if (!after) {
        storeFile.reset();
        store::Recover();
        after = StoreSize();
    }
    app.keyStoreLevel = LevelFromSize(after.value_or(size));
}

// The key file's bytes from the store's front, in a temporary beside keyPath, flushed; then
// recorded as staged. False (and nothing left behind) when any of it fails.
bool StageKey(HANDLE storeFile, const store::Journal& journal, platform::BYTE* buffer) {
    UniqueHandle key(platform::CreateFileA(journal.temporary.c_str(), platform::GENERIC_WRITE, 0,
                                           platform::CREATE_NEW,
                                           platform::FILE_ATTRIBUTE_OWNER_ONLY));
    const bool written =
        key && store::CopyData(storeFile, 0, key.get(), 0, journal.length, buffer) &&
        platform::SetFileSizeEx(key.get(), journal.length) && platform::FlushFileBuffers(key.get());
    const bool closed = key.reset();
    if (written && closed && platform::FlushFolderOfFile(journal.temporary.c_str()) &&
        store::MarkStaged())
        return true;
    platform::DeleteFileA(journal.temporary.c_str());
    return false;
}

// Whether a file that stands at path could be replaced: not a folder, not a link (which the
// journal's recovery would refuse to follow), and held by nobody.
bool MayReplace(const std::string& path) {
    if (platform::GuardOf(path.c_str()).link)
        return false;
    const DWORD attributes = platform::GetFileAttributesA(path.c_str());
    if (attributes == platform::INVALID_FILE_ATTRIBUTES)
        return true;
    if ((attributes & platform::FILE_ATTRIBUTE_DIRECTORY) != 0)
        return false;
    return static_cast<bool>(OpenExclusive(path, platform::GENERIC_READ, platform::OPEN_EXISTING));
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
        case KeyStoreStatus::kReady:
            break;
    }
    return KeyTakeResult::kNoStore;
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

std::uint32_t LevelFromSize(std::uint64_t size) {
    if (size < kStoreMinimum)
        return kStoreEmpty;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(size, kStoreLevelMost));
}

KeyStoreState MeasureKeyStore() {
    AppState& app = App();
    const StoreSession session = OpenSession();
    if (session.status == KeyStoreStatus::kBusy)
        return StateOf(session);
    if (const std::optional<std::uint64_t> size = session.noFolder ? std::nullopt : StoreSize()) {
        app.keyStoreLevel = LevelFromSize(*size);
        if (*size < kStoreMinimum)
            Fill(session);
        return StateOf(session);
    }
    const OpenPad pad = OpenPadFile(platform::GENERIC_READ);
    std::uint64_t padSize = 0;
    if (!pad.file || !SizeOf(pad.file.get(), padSize)) {
        app.keyStoreLevel = kStoreNothing;
    } else {
        app.keyStoreLevel = padSize < kStoreMinimum ? kStorePadTooSmall : kStoreCanSetUp;
    }
    return StateOf(session);
}

KeyStoreState RefillKeyStore() {
    const StoreSession session = OpenSession();
    Fill(session);
    return StateOf(session);
}

KeyTake TakeKeyFromStore(const std::string& keyPath) {
    const std::uint32_t wanted = NextPowerOfTwo(App().dataLength);
    if (wanted == 0) {
        KeyTake take;
        take.keyPath = keyPath;
        take.result = KeyTakeResult::kInputTooLarge;
        return take;
    }
    // The level may be older than the store; a key is only ever cut from bytes it holds.
    return TakeKeyOfLength(keyPath, std::min<std::uint32_t>(wanted, App().keyStoreLevel));
}

KeyTake TakeKeyOfLength(const std::string& keyPath, std::uint32_t wanted) {
    AppState& app = App();
    KeyTake take;
    take.keyPath = keyPath;
    const StoreSession session = OpenSession();
    take.damagedJournal = session.damagedJournal;
    if (!session.ready() || !session.lock) {
        take.result = TakeResultOf(session.status);
        take.folder = session.folder;
        take.reason = session.reason;
        return take;
    }
    UniqueHandle storeFile = OpenExclusive(KeyStorePath(), kReadWrite, platform::OPEN_EXISTING);
    std::uint64_t size = 0;
    if (!storeFile) {
        take.result = KeyTakeResult::kNoStore;
        return take;
    }
    if (!SizeOf(storeFile.get(), size)) {
        take.result = KeyTakeResult::kCannotRead;
        return take;
    }
    const std::uint64_t length = std::min<std::uint64_t>(wanted, size);
    if (length == 0) {
        app.keyStoreLevel = LevelFromSize(size);
        take.result = KeyTakeResult::kNoStore;
        return take;
    }
    const KeyBlock buffer = store::CopyBuffer();
    if (!buffer) {
        app.keyStoreLevel = LevelFromSize(size);
        take.result = KeyTakeResult::kNoMemory;
        return take;
    }
    // Checked before the journal names the key's folder, so that nothing is made there.
    take.refusedLink = platform::FindRefusedLink(keyPath.c_str());
    if (take.refusedLink) {
        take.result = KeyTakeResult::kLinkRefused;
        return take;
    }
    if (!MayReplace(keyPath)) {
        take.result = KeyTakeResult::kCannotWriteKey;
        return take;
    }
    store::Journal journal;
    journal.kind = store::Journal::Kind::kTake;
    journal.storeSize = size;
    journal.length = length;
    journal.target = keyPath;
    char name[64] = {};
    platform::MakeTemporaryName(".tandrix-take-", name, sizeof name);
    journal.temporary = store::FolderOf(keyPath) + "/" + name;
    store::RecordMediumOf(journal);
    if (!store::WriteJournal(journal)) {
        take.result = KeyTakeResult::kCannotWriteStore;
        return take;
    }
    // The key is complete on the disk under its temporary name before the store is cut; from
    // the staging on, the take only goes forward, here or in the next operation's recovery.
    if (!StageKey(storeFile.get(), journal, buffer.get())) {
        store::RemoveJournal();
        take.result = KeyTakeResult::kCannotWriteKey;
        return take;
    }
    storeFile.reset();
    store::Recovery recovery = store::Recover();
    if (recovery.result != store::RecoveryResult::kFinished)
        recovery = store::Recover();
    if (recovery.result != store::RecoveryResult::kFinished) {
        if (const std::optional<std::uint64_t> left = StoreSize())
            app.keyStoreLevel = LevelFromSize(*left);
        const bool cannotLook = recovery.result == store::RecoveryResult::kCannotLook;
        take.result = cannotLook ? KeyTakeResult::kCannotLookAtKey : KeyTakeResult::kUnfinished;
        take.folder = recovery.folder;
        take.reason = recovery.reason;
        return take;
    }
    app.keyStoreLevel = LevelFromSize(size - length);
    take.result = KeyTakeResult::kTaken;
    take.keyLength = static_cast<std::uint32_t>(length);
    return take;
}

StagedDiscard DiscardStagedKey() {
    StagedDiscard discard;
    StoreSession session = OpenSession();
    const bool waits = session.status == KeyStoreStatus::kWaitingForMedium ||
                       session.status == KeyStoreStatus::kCannotLookAtKey;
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
            App().keyStoreLevel = LevelFromSize(*size);
    discard.state = StateOf(session);
    return discard;
}

}  // namespace tandrix
