// The journal's recovery: loading it, setting aside one that fails its checks, and the
// recovery of an interrupted fill.

#include <cstring>

#include "keys/key_store.h"
#include "keys/key_store_journal_internal.h"
#include "platform/file_ranges.h"
#include "platform/files.h"

namespace tandrix::store::journal_internal {

namespace {

// Whether length bytes of a from aAt equal those of b from bAt.
bool SameBytes(File& a, std::uint64_t aAt, File& b, std::uint64_t bAt, std::uint64_t length,
               BYTE* buffer) {
    const std::size_t half = kCopyBlock / 2;
    for (std::uint64_t done = 0; done < length;) {
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(half, length - done));
        if (!ReadAt(a, aAt + done, buffer, count) || !ReadAt(b, bAt + done, buffer + half, count) ||
            std::memcmp(buffer, buffer + half, count) != 0)
            return false;
        done += count;
    }
    return true;
}

// Before the mark the pad is untouched and the store may hold any part of the append (a power
// cut may have kept its new size and lost its data): the append is undone. From the mark on,
// the store holds the pad's bytes on the disk: the pad is emptied, unless it was already
// (then its emptiness is made durable) or a producer has added to it since (then the append is
// undone and the pad keeps everything).
Recovery RecoverFill(File& journalFile, const Journal& journal) {
    if (journal.length < kStoreMinimum || journal.length > ~journal.storeSize ||
        journal.discard != 0 || !journal.temporary.empty() || !journal.target.empty() ||
        !NamesNoMedium(journal) ||
        (journal.pad != FirstPadPath() && journal.pad != SecondPadPath()))
        return SetAside(journalFile);
    File storeFile = OpenExclusive(KeyStorePath(), kReadWrite, FileDisposition::kOpenExisting);
    File pad = OpenExclusive(journal.pad, kReadWrite, FileDisposition::kOpenExisting);
    if (!storeFile && !Exists(KeyStorePath())) {
        // A fill that made the store, cut by a power cut that kept the journal's name and
        // lost the store's: before the mark nothing was taken from the pad.
        if (journal.storeSize != 0 || journal.flushed)
            return SetAside(journalFile);
        journalFile.Close();
        return Finished();
    }
    if (storeFile && !pad && !Exists(journal.pad)) {
        // A pad removed after the mark: its bytes are in the store.
        std::uint64_t size = 0;
        if (!journal.flushed || !SizeOf(storeFile, size) ||
            size != journal.storeSize + journal.length)
            return SetAside(journalFile);
        journalFile.Close();
        return Finished();
    }
    if (!storeFile || !pad)
        return Unfinished();
    std::uint64_t size = 0;
    std::uint64_t padSize = 0;
    const KeyBlock buffer = CopyBuffer();
    if (!SizeOf(storeFile, size) || !SizeOf(pad, padSize) || !buffer)
        return Unfinished();
    const std::uint64_t full = journal.storeSize + journal.length;
    if (!journal.flushed) {
        if (size < journal.storeSize || size > full || padSize < journal.length)
            return SetAside(journalFile);
        journalFile.Close();
        return size == journal.storeSize || CutBack(storeFile, journal.storeSize) ? Finished()
                                                                                  : Unfinished();
    }
    if (size != full)
        return SetAside(journalFile);
    journalFile.Close();
    // The mark is on the disk before the pad is touched (its rename may have failed to be
    // flushed): without it, a power cut would bring back the journal that undoes the append.
    if (!platform::FlushFolderOfFile(JournalPath().c_str()))
        return Unfinished();
    if (padSize < journal.length ||
        !SameBytes(pad, 0, storeFile, journal.storeSize, journal.length, buffer.get()))
        return Flush(pad) ? Finished() : Unfinished();
    const bool done = padSize == journal.length ? platform::SetFileSize(pad, 0).ok() && Flush(pad)
                                                : CutBack(storeFile, journal.storeSize);
    return done ? Finished() : Unfinished();
}

// The journal, open in file, once it passed the checks of its folder, owner and text; or
// nothing, with why telling what to answer (no journal, one set aside, or one not readable).
std::optional<Journal> LoadJournal(File& file, Recovery& why) {
    // A journal that never took its name did nothing.
    platform::DeleteFileA(NewJournalPath().c_str());
    const std::string path = JournalPath();
    why = Recovery{};
    const platform::FileGuard journalFile = platform::GuardOf(path.c_str());
    const platform::FileGuard folder =
        journalFile.exists ? platform::GuardOf(KeyStoreFolder().c_str()) : platform::FileGuard{};
    // A look that failed (an I/O error) tells nothing about the journal: it stays for the next
    // operation, and nothing is done meanwhile.
    if (journalFile.cannotLook || folder.cannotLook) {
        why = Unfinished();
        return std::nullopt;
    }
    if (!journalFile.exists)
        return std::nullopt;
    if (!FolderIsPrivate(folder) || !JournalIsPrivate(journalFile)) {
        why = SetAside(file);
        return std::nullopt;
    }
    file = OpenExclusive(path, kReadWrite, FileDisposition::kOpenExisting);
    const std::optional<std::string> text = file ? ReadText(file) : std::nullopt;
    if (!text) {
        why = Unfinished();
        return std::nullopt;
    }
    std::optional<Journal> journal = Parse(*text);
    if (!journal)
        why = SetAside(file);
    return journal;
}

}  // namespace

Recovery Finished() {
    return Recovery{
        RemoveJournal() ? RecoveryResult::kFinished : RecoveryResult::kUnfinished, {}, {}};
}

Recovery Unfinished() {
    return Recovery{RecoveryResult::kUnfinished, {}, {}};
}

// A journal that fails its checks does nothing: it is kept beside the store for whoever wants
// to look at it, and the store stays as it is.
Recovery SetAside(File& journalFile) {
    journalFile.Close();
    if (!platform::MoveFileExA(
            JournalPath().c_str(), DamagedJournalPath().c_str(),
            platform::MOVEFILE_REPLACE_EXISTING | platform::MOVEFILE_WRITE_THROUGH))
        return Unfinished();
    return Recovery{RecoveryResult::kSetAside, {}, {}};
}

}  // namespace tandrix::store::journal_internal

namespace tandrix::store {

using namespace journal_internal;

Recovery Recover() {
    File file;
    Recovery why;
    const std::optional<Journal> journal = LoadJournal(file, why);
    if (!journal)
        return why;
    return journal->kind == Journal::Kind::kTake ? RecoverTake(file, *journal)
                                                 : RecoverFill(file, *journal);
}

Recovery DiscardWaitingTake() {
    const Recovery recovery = Recover();
    switch (recovery.result) {
        case RecoveryResult::kWaitingForMedium:
        case RecoveryResult::kCannotLook:
            break;
        case RecoveryResult::kNothing:
        case RecoveryResult::kFinished:
        case RecoveryResult::kGivenBack:
            return Recovery{};
        case RecoveryResult::kUnfinished:
        case RecoveryResult::kSetAside:
            return recovery;
    }
    File file;
    Recovery why;
    const std::optional<Journal> journal = LoadJournal(file, why);
    if (!journal || journal->kind != Journal::Kind::kTake)
        return journal ? Unfinished() : why;
    return DiscardTake(file, *journal);
}

}  // namespace tandrix::store
