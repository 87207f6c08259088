// The take of a key file from the store: offered, decided and cut, under the store's lock.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "keys/key_file.h"
#include "keys/key_generator.h"
#include "keys/key_store.h"
#include "keys/key_store_internal.h"
#include "keys/key_store_journal.h"
#include "platform/file_guard.h"
#include "platform/file_ranges.h"
#include "platform/files.h"
#include "platform/link_trust.h"
#include "platform/name_taken.h"
#include "platform/take_hold.h"

namespace tandrix {

namespace {

// The store's shared parts, and the platform's names they use.
using namespace key_store_internal;
using platform::FileAccess;
using platform::FileDisposition;
using store::OpenExclusive;

// The key file's bytes from the store's front, in a temporary beside keyPath, flushed; then
// recorded as staged. False (and nothing left behind) when any of it fails; unflushed then
// tells that a temporary was made and its removal could not be flushed: the journal, in
// another folder, must stay until the recovery removes it again.
bool StageKey(File& storeFile, const store::Journal& journal, platform::BYTE* buffer,
              bool& unflushed) {
    File key = OpenExclusive(journal.temporary, FileAccess::kWrite, FileDisposition::kCreateNew);
    const bool made = static_cast<bool>(key);
    const bool written = key && store::CopyData(storeFile, 0, key, 0, journal.length, buffer) &&
                         platform::SetFileSize(key, journal.length).ok() && key.Flush().ok();
    const bool closed = key.Close().ok();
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
           static_cast<bool>(
               OpenExclusive(path, FileAccess::kRead, FileDisposition::kOpenExisting));
}

// Whether a file, or a link, has the key file's name; a folder there cannot be written at all.
bool KeyFileNameTaken(const std::string& path) {
    const auto attributes = platform::GetFileAttributesA(path.c_str());
    return platform::NameIsTaken(path.c_str()) &&
           (attributes == platform::INVALID_FILE_ATTRIBUTES ||
            (attributes & platform::FILE_ATTRIBUTE_DIRECTORY) == 0);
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
    File storeFile = OpenExclusive(KeyStorePath(), kReadWrite, FileDisposition::kOpenExisting);
    std::uint64_t size = 0;
    if (!storeFile) {
        take.result = KeyTakeResult::kNoStore;
        return;
    }
    if (!SizeOf(storeFile, size) || size < take.keyLength) {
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
    journal.discard = store::DiscardFor(storeFile, size, length);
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
    if (!StageKey(storeFile, journal, buffer.get(), unflushed)) {
        if (!unflushed)
            store::RemoveJournal();
        take.result = KeyTakeResult::kCannotWriteKey;
        return;
    }
    storeFile.Close();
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

}  // namespace tandrix
