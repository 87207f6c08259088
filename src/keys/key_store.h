// The key store: a pool of random bytes in "keyblock.txt", fed from the pad files that the
// companion program leaves in the application-data folder, from whose front key files are cut.
// ui/key_store_presenter.h holds the KeyStore button's dialogue over it.
//
// Every reader and writer of the store and the pads takes the lock file "keyblock.lock"
// beside the store first (a producer of pad files takes it too while it writes one), waiting
// for it a bounded time. Store and pads are changed in place under the journal of
// keys/key_store_journal.h, which the next store operation finishes after a crash.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/key_store_gauge.h"
#include "platform/link_trust.h"

namespace tandrix {

// keyStoreLevel holds one of these codes, or the store's size when that is 1,024 or more.
inline constexpr std::uint32_t kStoreNothing = 0;      // no store, no pad file
inline constexpr std::uint32_t kStorePadTooSmall = 3;  // no store, pad below 1,024 bytes
inline constexpr std::uint32_t kStoreCanSetUp = 5;     // no store, pad of 1,024 bytes or more
inline constexpr std::uint32_t kStoreEmpty = 10;       // a store below 1,024 bytes
inline constexpr std::uint32_t kStoreMinimum = 1024;
// What keyStoreLevel shows for a store of 4 GiB or more.
inline constexpr std::uint32_t kStoreLevelMost = 0xFFFFFFFFu;
// How long another holder of the store's lock is waited for.
inline constexpr std::uint32_t kStoreLockWaitMilliseconds = 1500;

// What the user is told of a store that could not be used (the window's prompts; a
// command-line tool says the same).
inline constexpr char kKeyStoreBusyText[] =
    "The KeyStore is busy: another program is using it. Try again in a moment.";
inline constexpr char kKeyStoreUnfinishedText[] =
    "The KeyStore could not finish taking a key file. It is finished the next time the KeyStore "
    "is used; until then the new key file is not to be used.";
inline constexpr char kKeyStoreInputTooLargeText[] =
    "The KeyStore cannot give a key for an input file of 2 GB or larger.";
// For a take that waits for the folder of its key file.
std::string KeyStoreWaitingText(const std::string& folder);
// For a take whose key file in folder could not be looked at, with the system's reason.
std::string KeyStoreCannotLookText(const std::string& folder, const std::string& reason);
// Asked before the key file that waits in folder is dropped for good (DiscardStagedKey).
std::string DiscardStagedQuestion(const std::string& folder);
inline constexpr char kNoStagedKeyText[] =
    "No key file taken from the KeyStore waits to be finished: nothing was discarded.";
// For a store file (the lock file, the store) that cannot be written, with the system's reason.
std::string KeyStoreCannotWriteText(const std::string& path, const std::string& reason);
// The reason for a store folder that other accounts may write: no journal is written there.
inline constexpr char kKeyStoreFolderSharedReason[] = "other accounts may write to this folder";
// The reason for a journal that would not fit its place: paths this long cannot be noted.
inline constexpr char kJournalTooLongReason[] =
    "the journal cannot hold paths this long (4,096 bytes in all at most)";

// Where the store and the pad files live, from the application-data folder.
std::string KeyStoreFolder();
std::string KeyStorePath();
std::string FirstPadPath();
std::string SecondPadPath();
std::string KeyStoreLockPath();

// keyStoreLevel for a store of size bytes: 10 below 1,024, saturated at kStoreLevelMost.
std::uint32_t LevelFromSize(std::uint64_t size);

// What a store operation met besides its own result.
enum class KeyStoreStatus {
    kReady,             // the store was free; an interrupted operation, if any, was finished
    kBusy,              // another program held the store's lock for longer than the wait
    kWaitingForMedium,  // an earlier take's key file is in a folder that cannot be reached
    kUnfinished,        // an earlier take or fill could not be finished yet; nothing changed
    kCannotLookAtKey,   // an earlier take's key file could not be looked at (reason): an I/O
                        // error is no key removed, so nothing changed
    kCannotWrite,       // the store's lock file cannot be made (a store folder the user cannot
                        // write), or a pad could not be appended (a full disk, a store folder
                        // others may write): folder names the file, reason says why; nothing
                        // changed
    kPadHasHoles,       // the pad (folder) has holes, which would be keys of zeros: it was not
                        // appended, and pad and store are as they were
};

struct KeyStoreState {
    KeyStoreStatus status = KeyStoreStatus::kReady;
    // keyStoreLevel afterwards (unchanged when the store was busy).
    std::uint32_t level = kStoreNothing;
    // For kWaitingForMedium and kCannotLookAtKey: the folder the key file waits in; for
    // kCannotWrite: the file; for kPadHasHoles: the pad.
    std::string folder;
    // The store's size, also of 4 GiB and more, when there is a store (0 otherwise).
    std::uint64_t size = 0;
    // For kCannotWrite and kCannotLookAtKey: the system's reason.
    std::string reason;
    // A damaged journal set aside, which stands there still; empty when none does.
    std::string damagedJournal;
    // The bytes that takes from a large store discarded so far with their keys, their cuts
    // rounded up to the file system's block (never handed out); measured with the store.
    std::uint64_t discarded = 0;
};

// Every operation below brings gauge's keyStoreLevel up to date.
//
// Brings keyStoreLevel up to date: the store's size, refilled from a pad file when it ran
// low, or what the pad files allow.
KeyStoreState MeasureKeyStore(KeyStoreGauge& gauge);
// Appends a pad file of 1,024 bytes or more to the store, making the store when there is none
// and a pad file stands, then empties the pad, and brings keyStoreLevel up to date. Without
// store and pad nothing is made: the level stays kStoreNothing.
KeyStoreState RefillKeyStore(KeyStoreGauge& gauge);

// A take of a key for an input, decided and cut under one hold of the store's lock.
struct KeyTakeRequest {
    std::string folder;  // the output folder, which must exist; the key file is KeyFile.txt in it
    std::uint32_t dataLength = 0;  // the input's length: the key has NextPowerOfTwo of it bytes
    // A store that holds less gives all it holds; otherwise such a take cuts nothing and
    // answers kOffered.
    bool acceptSmall = false;
    // An existing KeyFile.txt may be replaced; otherwise the take answers kKeyFileExists.
    bool replace = false;
    // The length the user agreed to, 0 for any: a store that would give another length now
    // cuts nothing and answers kOffered with it.
    std::uint32_t expectedLength = 0;
    // Only tell what a take would give now (kOffered); nothing is cut.
    bool offerOnly = false;
};

enum class KeyTakeResult {
    kTaken,    // keyPath holds keyLength bytes from the store's front, gone from the store
               // (from a store above 64 MiB with the rest of the key's last block: discarded)
    kOffered,  // nothing was cut: a take would give keyLength bytes now (shortOfInput says
               // whether that is less than the input's key)
    kNoStore,  // no store, or it cannot be opened (keyStoreLevel unchanged), or it holds fewer
               // than 1,024 bytes (level 10)
    kInputTooLarge,     // an input of 2 GiB or more: no key size
    kKeyFileExists,     // KeyFile.txt stands in the folder and was not to be replaced; the
                        // store holds every byte it held but those its cut discarded
    kNoMemory,          // keyStoreLevel was brought up to date with the store's size
    kCannotRead,        // the store could not be read; nothing changed
    kCannotWriteKey,    // the key file could not be written; nothing changed
    kLinkRefused,       // keyPath runs through a link of another account (refusedLink); nothing
                        // changed
    kCannotWriteStore,  // the store's journal or lock file could not be written; nothing changed
    kUnfinished,  // the key file is complete but the store could not be cut yet: the next store
                  // operation finishes both; the key is not to be used before
    kBusy,
    kWaitingForMedium,
    kCannotLookAtKey,
    // The take's own journal failed its checks when its cut was to go on, and was set aside
    // (damagedJournal): store and staged key are left as they are, and no key is given.
    kJournalSetAside,
};

struct KeyTake {
    KeyTakeResult result = KeyTakeResult::kNoStore;
    std::string keyPath;
    std::uint32_t keyLength = 0;
    // The key is shorter than the input's key size: the store held less.
    bool shortOfInput = false;
    // keyStoreLevel afterwards.
    std::uint32_t level = kStoreNothing;
    // For kWaitingForMedium and kCannotLookAtKey: the folder a key file waits in, and for
    // kCannotLookAtKey the system's reason; for kCannotWriteStore when the store's lock file
    // cannot be made, its folder may be written by others, or its journal would be too long
    // (kJournalTooLongReason): that file or folder, and the reason.
    std::string folder;
    std::string reason;
    // A damaged journal set aside, which stands there still; empty when none does.
    std::string damagedJournal;
    // A pad the fill before the take refused for its holes; empty when none was.
    std::string padWithHoles;
    // A fill before the take that could not append its pad: the file that could not be
    // written and the system's reason (KeyStoreCannotWriteText); empty when none failed, or
    // when the take answers kCannotWriteStore for the same file and reason.
    std::string fillFailedFile;
    std::string fillFailedReason;
    std::optional<platform::RefusedLink> refusedLink;
};

// Under one hold of the store's lock: finishes what an earlier operation left, measures the
// store, fills it first from a pad when it holds less than the key, decides the key's length
// and whether the request accepts it and whether KeyFile.txt may be written, and cuts. The
// key file gets the key only once the store no longer holds it; a failure before leaves store
// and key file as they were. Updates keyStoreLevel.
KeyTake TakeKey(KeyStoreGauge& gauge, const KeyTakeRequest& request);
// A take for an input of dataLength bytes into the folder of keyPath, accepting a small store
// and replacing an older key file there.
KeyTake TakeKeyFromStore(KeyStoreGauge& gauge, const std::string& keyPath,
                         std::uint32_t dataLength);

// Drops for good the key file of an earlier take that waits for its medium (or cannot be
// looked at): its bytes leave the store as a finished take's do (a key that was going back
// has what of it reached the store's end cut off again), and the key file is never named;
// for a medium that will not come back. Only the key that waits in folder, the one the user
// was asked about, is dropped. discarded is false when no take waits (an interrupted operation
// was finished first), when the one that waits now is another, or state tells what kept it.
struct StagedDiscard {
    bool discarded = false;
    KeyStoreState state;
};
StagedDiscard DiscardStagedKey(KeyStoreGauge& gauge, const std::string& folder);

}  // namespace tandrix
