// The key store's journal and the streamed copies that change store and pads in place.
//
// A take or a fill first writes what it is about to do into "keyblock.journal" beside the
// store, flushed, and removes it when it is done; whatever interrupts it, the next store
// operation (the start-up check included) finds the journal and goes forward or back, so that
// every byte of store and pad ends in exactly one of the store, the pad or a finished key file.
// Everything here runs under the store's lock (key_store.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "keys/key_block.h"
#include "platform/types.h"
#include "platform/unique_handle.h"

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
    // the store's end.
    bool givingBack = false;
    // The key file may replace a file at target; otherwise a file there sends the key back.
    bool replace = true;
    std::uint64_t storeSize = 0;  // the store's size before the operation
    std::uint64_t length = 0;     // the key's length, or the pad's size
    std::string temporary;        // a take's key file until it is renamed
    std::string target;           // the key file's name ("KeyFile.txt" in the output folder)
    std::string pad;              // a fill's pad file
};

std::string JournalPath();

// Writes the journal, flushed with its folder. False when it could not be written completely
// (then no journal is left).
bool WriteJournal(const Journal& journal);
// Records in the journal that the key file is staged.
bool MarkStaged();
// Records that the staged key goes back to the store.
bool MarkGivingBack();
bool RemoveJournal();

enum class RecoveryResult {
    kNothing,           // no journal
    kFinished,          // an interrupted take or fill was finished or undone
    kGivenBack,         // a take's key file found its name taken: the key went back to the store
    kWaitingForMedium,  // a take's key file is in a folder that cannot be reached now
    kUnfinished,        // a step failed again; the journal is kept for the next try
};

struct Recovery {
    RecoveryResult result = RecoveryResult::kNothing;
    // The folder of the key file a take waits for.
    std::string folder;
};

// Finishes or undoes what the journal records. The store's lock must be held.
Recovery Recover();

// A block for the copies, or null when there is no memory.
KeyBlock CopyBuffer();

// Copies length bytes from source at sourceAt to target at targetAt through buffer, skipping
// the holes of a sparse source (the target reads zeros there once its size is set).
bool CopyData(platform::HANDLE source, std::uint64_t sourceAt, platform::HANDLE target,
              std::uint64_t targetAt, std::uint64_t length, platform::BYTE* buffer);

}  // namespace tandrix::store

namespace tandrix::store {

// Store, pad and journal files hold key material: a file created here is its owner's alone,
// and none is shared while it is open.
platform::UniqueHandle OpenExclusive(const std::string& path, platform::DWORD access,
                                     platform::DWORD disposition);

// The folder part of a path.
std::string FolderOf(const std::string& path);

}  // namespace tandrix::store
