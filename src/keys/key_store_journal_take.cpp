// The recovery of an interrupted take: finished, its key given back, or dropped.

#include "keys/key_store.h"
#include "keys/key_store_journal_internal.h"
#include "platform/file_ranges.h"
#include "platform/files.h"
#include "platform/name_taken.h"

namespace tandrix::store::journal_internal {

namespace {

// Cuts a staged take's key, and what it discards, from the store's front, where it is not cut
// yet, resuming a move that had begun or renaming a tail recorded as copied (both handles are
// closed for that), then sets the discarded total. A key file the user removed before it took
// its name (keyStands false) gives its bytes back, unless the move had begun or the key is
// dropped for good.
std::optional<Recovery> CutTakenKey(File& journalFile, const Journal& journal, File& storeFile,
                                    std::uint64_t size, bool keyStands, bool drop) {
    const std::uint64_t cut = CutOf(journal);
    if (size + cut == journal.storeSize)
        return CountDiscarded(journal) ? std::nullopt : std::optional<Recovery>(Unfinished());
    // A tail not recorded whole may be a part: it is copied again.
    const std::string tail = TailPath();
    if (!journal.tailCopied)
        platform::DeleteFileA(tail.c_str());
    const KeyBlock buffer = CopyBuffer();
    if (!buffer)
        return Unfinished();
    const Latest latest = LatestRecord(journalFile, journal.storeSize - cut, buffer.get());
    if (latest.damaged || (journal.tailCopied && (latest.record || !Exists(tail))))
        return SetAside(journalFile);
    if (!keyStands && !drop && !latest.record) {
        journalFile.Close();
        platform::DeleteFileA(tail.c_str());
        return Exists(tail) ? Unfinished() : Finished();
    }
    // The staged mark and the key's name are on the disk before the store is cut: a rename
    // or a flush that failed before may have left them in the cache only.
    if (!platform::FlushFolderOfFile(JournalPath().c_str()) ||
        (keyStands && !platform::FlushFolderOfFile(journal.temporary.c_str())))
        return Unfinished();
    bool done = false;
    if (journal.tailCopied) {
        storeFile.Close();
        journalFile.Close();
        done = ReplaceByTail();
    } else {
        done = CutFront(storeFile, journalFile, size, cut, latest.record, buffer.get());
    }
    if (!done || !CountDiscarded(journal))
        return Unfinished();
    return std::nullopt;
}

// A key going back finds the store between its size without the key and its size with it; a
// temporary that is gone (keyStands false) went back whole, or the user removed it before it
// went back.
bool GivingBackHolds(const Journal& journal, std::uint64_t size, bool keyStands) {
    const std::uint64_t cut = journal.storeSize - CutOf(journal);
    if (!keyStands)
        return size == cut || size == cut + journal.length;
    return size >= cut && size <= cut + journal.length;
}

// The store as the take's journal found it: its size, or nothing (why tells what to answer)
// when it cannot be opened or its size is none the journal allows: the journal's, staged that
// less the key, giving back anything between (GivingBackHolds).
File OpenTakesStore(File& journalFile, const Journal& journal, bool keyStands, std::uint64_t& size,
                    Recovery& why) {
    File storeFile = OpenExclusive(KeyStorePath(), kReadWrite, FileDisposition::kOpenExisting);
    if (!storeFile) {
        why = Exists(KeyStorePath()) ? Unfinished() : SetAside(journalFile);
        return storeFile;
    }
    if (!SizeOf(storeFile, size)) {
        why = Unfinished();
        return File();
    }
    const bool cut = size + CutOf(journal) == journal.storeSize;
    const bool holds = journal.givingBack ? GivingBackHolds(journal, size, keyStands)
                                          : size == journal.storeSize || (journal.staged && cut);
    if (!holds) {
        storeFile.Close();
        why = SetAside(journalFile);
    }
    return storeFile;
}

// Appends a staged key that could not take its name to the end of the cut store, then removes
// it. Every step can run again: the store is first cut back to its size without the key.
Recovery GiveBack(const Journal& journal, bool keyStands) {
    const Recovery given{RecoveryResult::kGivenBack, {}, {}};
    if (!keyStands)
        return RemoveJournal() ? given : Unfinished();
    const std::uint64_t cut = journal.storeSize - CutOf(journal);
    File storeFile = OpenExclusive(KeyStorePath(), kReadWrite, FileDisposition::kOpenExisting);
    File key = OpenExclusive(journal.temporary, FileAccess::kRead, FileDisposition::kOpenExisting);
    const KeyBlock buffer = CopyBuffer();
    std::uint64_t size = 0;
    std::uint64_t keySize = 0;
    if (!storeFile || !key || !buffer || !SizeOf(storeFile, size) || !SizeOf(key, keySize) ||
        size < cut || keySize != journal.length)
        return Unfinished();
    if (!platform::SetFileSize(storeFile, cut).ok() ||
        !CopyData(key, 0, storeFile, cut, journal.length, buffer.get()) ||
        !platform::SetFileSize(storeFile, cut + journal.length).ok() || !Flush(storeFile))
        return Unfinished();
    key.Close();
    if (!platform::DeleteFileA(journal.temporary.c_str()) ||
        !platform::FlushFolderOfFile(journal.temporary.c_str()))
        return Unfinished();
    return RemoveJournal() ? given : Unfinished();
}

}  // namespace

Recovery RecoverTake(File& journalFile, const Journal& recorded) {
    if (!TakeNamesHold(recorded))
        return SetAside(journalFile);
    // A medium that is not mounted, or a folder that is not there, is not a key removed; nor
    // is it a key to give back, whose bytes may stand only there.
    Recovery why;
    const std::optional<Journal> here = WhereTheKeyIsNow(recorded, why);
    if (!here)
        return why;
    const Journal& journal = *here;
    const std::optional<platform::FileGuard> temporary = LookAtTemporary(journal, why);
    if (!temporary)
        return why;
    if (!TakeFilesHold(journal))
        return SetAside(journalFile);
    const bool staged = temporary->exists && temporary->regular;
    std::uint64_t size = 0;
    File storeFile = OpenTakesStore(journalFile, journal, staged, size, why);
    if (!storeFile)
        return why;
    if (journal.givingBack) {
        storeFile.Close();
        journalFile.Close();
        return GiveBack(journal, staged);
    }
    if (!journal.staged) {
        // The key file may be incomplete; the store was not touched. Its removal is on the
        // disk before the journal's, which lives in another folder.
        storeFile.Close();
        journalFile.Close();
        platform::DeleteFileA(journal.temporary.c_str());
        return Exists(journal.temporary) || !platform::FlushFolderOfFile(journal.temporary.c_str())
                   ? Unfinished()
                   : Finished();
    }
    if (const std::optional<Recovery> stopped =
            CutTakenKey(journalFile, journal, storeFile, size, staged, false))
        return *stopped;
    storeFile.Close();
    journalFile.Close();
    const auto replace = journal.replace ? platform::MOVEFILE_REPLACE_EXISTING : 0;
    if (staged && !platform::MoveFileExA(journal.temporary.c_str(), journal.target.c_str(),
                                         replace | platform::MOVEFILE_WRITE_THROUGH)) {
        // A rename that could not refuse to replace makes the name a second one of the
        // temporary first: stopped there, the name already holds the key.
        if (!journal.replace && IsSecondNameOf(journal.target, journal.temporary))
            return platform::DeleteFileA(journal.temporary.c_str()) &&
                           platform::FlushFolderOfFile(journal.temporary.c_str())
                       ? Finished()
                       : Unfinished();
        // A file that took the name since the take looked is not replaced: the key goes back.
        if (!journal.replace && platform::NameIsTaken(journal.target.c_str()))
            return MarkGivingBack() ? GiveBack(journal, true) : Unfinished();
        return Unfinished();
    }
    return Finished();
}

// A take that waits for its key file's medium, dropped: a staged key's bytes are cut from the
// store, one not staged leaves it as it is, and the key file is never named. A key that was
// going back loses what of it reached the store's end: on a medium that may come back, its
// bytes are never also the store's.
Recovery DiscardTake(File& journalFile, const Journal& journal) {
    if (!TakeNamesHold(journal))
        return SetAside(journalFile);
    Recovery why;
    std::uint64_t size = 0;
    File storeFile = OpenTakesStore(journalFile, journal, true, size, why);
    if (!storeFile)
        return why;
    if (journal.givingBack) {
        if (!CutBack(storeFile, journal.storeSize - CutOf(journal)))
            return Unfinished();
    } else if (journal.staged) {
        if (const std::optional<Recovery> stopped =
                CutTakenKey(journalFile, journal, storeFile, size, false, true))
            return *stopped;
    }
    storeFile.Close();
    journalFile.Close();
    return Finished();
}

}  // namespace tandrix::store::journal_internal
