// What the store's operations share (key_store.cpp, key_store_take.cpp): the lock's session,
// the store's size and the fill. For those files only; others use keys/key_store.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "keys/key_store.h"
#include "keys/key_store_journal.h"
#include "platform/file.h"
#include "platform/types.h"

namespace tandrix::key_store_internal {

using platform::File;
using platform::FileAccess;

constexpr FileAccess kReadWrite = FileAccess::kReadWrite;

using store::SizeOf;

// The store's lock, held for one operation, with what the journal's recovery found.
struct StoreSession {
    File lock;
    KeyStoreStatus status = KeyStoreStatus::kReady;
    std::string folder;
    std::string reason;
    // A journal that failed its checks, set aside now or before.
    std::string damagedJournal;
    // No store folder, so no lock and no store: only the pads can be measured.
    bool noFolder = false;

    bool ready() const { return status == KeyStoreStatus::kReady; }
};

// Takes the store's lock and lets the journal's recovery finish what a crash left.
StoreSession OpenSession();

// The store's size, or nothing when it cannot be opened or measured.
std::optional<std::uint64_t> StoreSize();

// A store folder that other accounts may write keeps every journal from being written: that
// folder and that reason, when it is so.
void TellSharedFolder(std::string& file, std::string& reason);

// The fill, with the session's lock held. Answers the store's size afterwards, nothing when
// there is no store that could be opened, or none and no pad to make one of. A pad that could
// not be appended makes the session kCannotWrite, with the system's reason; one whose journal
// still decides, kUnfinished.
std::optional<std::uint64_t> Fill(StoreSession& session, KeyStoreGauge& app);

}  // namespace tandrix::key_store_internal
