// The key store's journal and the streamed copies that change store and pads in place.
//
// A take or a fill first writes what it is about to do into "keyblock.journal" beside the
// store, flushed, and removes it when it is done; whatever interrupts it, the next store
// operation (the start-up check included) finds the journal and goes forward or back, so that
// every byte of store and pad ends in exactly one of the store, the pad or a finished key file.
// A journal is followed only when it is whole, its own and the user's, and names what a take
// or a fill of this store can have left; any other is set aside untouched (docs/platform.md,
// "The key store's journal and lock", also tells which write reaches the disk before which).
// Everything here runs under the store's lock (key_store.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "keys/key_block.h"
#include "platform/file.h"
#include "platform/types.h"

namespace tandrix::store {

// Copies stream through one block of this size, whatever the files' sizes.
inline constexpr std::uint32_t kCopyBlock = 1u << 20;

struct Journal {
    enum class Kind { kTake, kFill };
    Kind kind = Kind::kTake;
    // A take's key file is complete and flushed under its temporary name: from here on the
    // take only goes forward.
    bool staged = false;
    // The key file's name was taken when the staged key was to get it: the key goes back to
    // the store's end. Only a staged take gives back.
    bool givingBack = false;
    // A fill's store holds the pad's bytes on the disk, its size included: from here on the
    // fill only goes forward (the pad is emptied), and before it, it only goes back.
    bool flushed = false;
    // A staged take's store tail (all after the key) is whole and flushed in TailPath(): the
    // cut only renames it over the store.
    bool tailCopied = false;
    // The key file may replace a file at target; otherwise a file there sends the key back.
    bool replace = true;
    std::uint64_t storeSize = 0;  // the store's size before the operation
    std::uint64_t length = 0;     // the key's length, or the pad's size
    // The bytes after a take's key that its cut discards with it (a large store's cut rounded up
    // to the file system's block; never handed out), and the store's running total of such bytes
    // once the take is done.
    std::uint64_t discard = 0;
    std::uint64_t discardedTotal = 0;
    std::string temporary;  // a take's key file until it is renamed
    std::string target;     // the key file's name ("KeyFile.txt" in the output folder)
    std::string pad;        // a fill's pad file
    // The medium of a take's key file, by what survives unplugging it: its file system's UUID
    // and the folder's path from that file system's root; where the file system has no UUID,
    // only where it was mounted and its type (the folder is then known by its path, on a mount
    // there of that type).
    std::string volume;
    std::string volumePath;
    std::string mountPoint;
    std::string fsType;
};

std::string JournalPath();
// Where a take copies the store's tail, to rename it over the store.
std::string TailPath();
// The running total of bytes that rounded cuts discarded, kept beside the store (0 when none is
// kept or it cannot be read).
std::uint64_t DiscardedTotal();
// A store up to this size (or on a file system that cannot collapse ranges) keeps every byte
// after a key; a larger one has its cut rounded up to the block.
inline constexpr std::uint64_t kRoundedCutAbove = 64ull << 20;
// The bytes after a key of length that a take from a store of size, open in storeFile, discards
// with it: the rest of the key's last block, on a store larger than kRoundedCutAbove on a file
// system that collapses ranges; otherwise 0.
std::uint64_t DiscardFor(const platform::File& storeFile, std::uint64_t size, std::uint64_t length);
// Where a journal that failed its checks is moved, the store left as it is.
std::string DamagedJournalPath();
// DamagedJournalPath() while a journal set aside stands there, else empty.
std::string SetAsideJournal();
// Whether the store's folder is the user's (or root's) and no other account may write it: only
// then is a journal written or followed.
bool StoreFolderIsPrivate();

// Writes the journal (or replaces it), flushed with its folder, its text checksummed. False
// when it could not be written completely, or the store's folder may be written by other
// accounts (then the journal is as it was). A text too long for the journal's place (its
// paths) is refused with kJournalTooLongReason in tooLong, when given.
bool WriteJournal(const Journal& journal, std::string* tooLong = nullptr);
// Records in a take's journal the medium its key file's folder is on (volume_identity.h).
void RecordMediumOf(Journal& journal);
// Records in the journal that the key file is staged, or that the fill's store is flushed.
bool MarkStaged();
bool MarkFlushed();
// Records that the staged key goes back to the store.
bool MarkGivingBack();
bool RemoveJournal();

// Whether a take that replaces may leave what stands at its key file's name to its rename, as
// the recovery accepts it: nothing, a link (replaced itself, never followed), or a file that
// is no other name of the store, a pad or the journal.
bool KeyFileMayBeReplaced(const std::string& path);

enum class RecoveryResult {
    kNothing,           // no journal
    kFinished,          // an interrupted take or fill was finished or undone
    kGivenBack,         // a take's key file found its name taken: the key went back to the store
    kWaitingForMedium,  // a take's key file is in a folder that cannot be reached now, or on a
                        // medium that is not mounted
    kCannotLook,        // a take's key file could not be looked at (not: is not there)
    kUnfinished,        // a step failed again; the journal is kept for the next try
    kSetAside,          // the journal failed its checks: moved to DamagedJournalPath() untouched
};

struct Recovery {
    RecoveryResult result = RecoveryResult::kNothing;
    // The folder of the key file a take waits for.
    std::string folder;
    // For kCannotLook: the system's words.
    std::string reason;
};

// Finishes or undoes what the journal records. The store's lock must be held.
Recovery Recover();

// Drops a take whose key file cannot be reached, for a medium that will not come back: the
// store loses the key's bytes as if the take had finished (a key going back loses what of it
// was appended), and the key is never given its name nor its bytes back to the store. kFinished
// when it was dropped, kNothing when no take waits (Recover() then finished or undid it), or what
// kept it. The store's lock must be held.
Recovery DiscardWaitingTake();

// A block for the copies, or null when there is no memory.
KeyBlock CopyBuffer();

// Copies length bytes from source at sourceAt to target at targetAt through buffer, skipping
// the holes of a sparse source (the target reads zeros there once its size is set).
bool CopyData(platform::File& source, std::uint64_t sourceAt, platform::File& target,
              std::uint64_t targetAt, std::uint64_t length, platform::BYTE* buffer);

}  // namespace tandrix::store

namespace tandrix::store {

// The open file's size in size; false when it cannot be measured.
bool SizeOf(const platform::File& file, std::uint64_t& size);

// Store, pad and journal files hold key material: a file created here is its owner's alone,
// and none is shared while it is open.
platform::File OpenExclusive(const std::string& path, platform::FileAccess access,
                             platform::FileDisposition disposition);

// The folder part of a path.
std::string FolderOf(const std::string& path);

}  // namespace tandrix::store
