// What the journal's parts share (key_store_journal*.cpp): its text, its checks, the cut of a
// take's key and the recoveries. For those files only; the store uses key_store_journal.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "keys/key_store_journal.h"
#include "platform/file.h"
#include "platform/file_guard.h"
#include "platform/types.h"

namespace tandrix::store::journal_internal {

using platform::BYTE;
using platform::File;
using platform::FileAccess;
using platform::FileDisposition;

constexpr FileAccess kReadWrite = FileAccess::kReadWrite;
// The journal's text fits here; the move's records follow it.
constexpr std::uint64_t kHeaderSize = 4096;
// No file system's block is larger: a take discards less.
constexpr std::uint64_t kLargestBlock = 1ull << 16;

// The journal's text (key_store_journal_text.cpp).
std::uint64_t Checksum(std::uint64_t seed, const BYTE* bytes, std::uint64_t count);
std::string Serialise(const Journal& journal);
std::optional<Journal> Parse(const std::string& text);

// Files and the journal's writing (key_store_journal.cpp).
bool ReadAt(File& file, std::uint64_t at, void* into, std::size_t count);
bool WriteAt(File& file, std::uint64_t at, const void* bytes, std::size_t count);
bool Flush(File& file);
bool Exists(const std::string& path);
std::string NewJournalPath();
std::optional<std::string> ReadText(File& file);
bool MarkTailCopied();

// The checks a journal must pass (key_store_journal_checks.cpp).
bool JournalIsPrivate(const platform::FileGuard& journal);
bool FolderIsPrivate(const platform::FileGuard& folder);
bool NamesNoMedium(const Journal& journal);
bool TakeNamesHold(const Journal& journal);
std::optional<Journal> WhereTheKeyIsNow(const Journal& journal, Recovery& why);
bool IsSecondNameOf(const std::string& path, const std::string& other);
bool TakeFilesHold(const Journal& journal);
std::optional<platform::FileGuard> LookAtTemporary(const Journal& journal, Recovery& why);

// One step of the move that cuts a store without collapse: the chunk's bytes, as they were
// read from the store, and where they go. Two slots take turns, so that the record before the
// one being written stays whole.
struct Record {
    std::uint64_t sequence = 0;
    std::uint64_t to = 0;
    std::uint64_t count = 0;
};

struct Latest {
    bool damaged = false;
    std::optional<Record> record;
};

// The cut (key_store_journal_cut.cpp).
Latest LatestRecord(File& journal, std::uint64_t total, BYTE* buffer);
bool ReplaceByTail();
bool CutFront(File& storeFile, File& journalFile, std::uint64_t size, std::uint64_t length,
              const std::optional<Record>& latest, BYTE* buffer);
std::uint64_t CutOf(const Journal& journal);
bool CountDiscarded(const Journal& journal);
bool CutBack(File& storeFile, std::uint64_t size);

// The recoveries (key_store_journal_recovery.cpp, key_store_journal_take.cpp).
Recovery Finished();
Recovery Unfinished();
Recovery SetAside(File& journalFile);
Recovery RecoverTake(File& journalFile, const Journal& recorded);
Recovery DiscardTake(File& journalFile, const Journal& journal);

}  // namespace tandrix::store::journal_internal
