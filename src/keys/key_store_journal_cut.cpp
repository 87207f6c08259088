// The cut of a take's key from the store's front: collapsed, through a copy of the tail, or
// moved down in place under the journal's records; and the streamed copies and rounding.

#include <cstring>

#include "keys/key_store.h"
#include "keys/key_store_journal_internal.h"
#include "platform/file_ranges.h"
#include "platform/files.h"

namespace tandrix::store::journal_internal {

namespace {

constexpr std::uint64_t kRecordHeader = 32;

// The first run of data at or after at: [start, end).
bool NextData(const File& file, std::uint64_t at, std::uint64_t& start, std::uint64_t& end) {
    const platform::Result<platform::DataRun> run = platform::NextFileData(file, at);
    start = run.value.start;
    end = run.value.end;
    return run.ok();
}

// A record's header, with a checksum of its own, so that a header torn by a short write tells
// itself from bytes damaged after they were whole.
struct RecordHeader {
    std::uint64_t sequence = 0;
    std::uint64_t to = 0;
    std::uint32_t count = 0;
    std::uint32_t headerCheck = 0;
    std::uint64_t dataCheck = 0;
};
static_assert(sizeof(RecordHeader) == kRecordHeader);

std::uint64_t SlotAt(std::uint64_t sequence) {
    return kHeaderSize + (sequence % 2) * (kRecordHeader + kCopyBlock);
}

std::uint32_t HeaderCheck(const RecordHeader& header) {
    const std::uint64_t fields[4] = {header.sequence, header.to, header.count, header.dataCheck};
    return static_cast<std::uint32_t>(
        Checksum(kRecordHeader, reinterpret_cast<const BYTE*>(fields), sizeof fields));
}

// The bytes reach the disk before the header that makes them a record: a whole header whose
// bytes do not match is damage, never a crash.
bool WriteRecord(File& journal, const Record& record, const BYTE* bytes) {
    RecordHeader header;
    header.sequence = record.sequence;
    header.to = record.to;
    header.count = static_cast<std::uint32_t>(record.count);
    header.dataCheck = Checksum(record.sequence, bytes, record.count);
    header.headerCheck = HeaderCheck(header);
    const std::uint64_t at = SlotAt(record.sequence);
    return WriteAt(journal, at + kRecordHeader, bytes, static_cast<std::size_t>(record.count)) &&
           Flush(journal) && WriteAt(journal, at, &header, sizeof header) && Flush(journal);
}

bool HoldsData(File& file, std::uint64_t from, std::uint64_t to) {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    return !NextData(file, from, start, end) || start < to;
}

// Makes [from, to) of the store read as zeros.
bool Zero(File& file, std::uint64_t from, std::uint64_t to, BYTE* buffer) {
    if (from >= to || !HoldsData(file, from, to))
        return true;
    if (platform::ZeroFileRange(file, from, to - from).ok())
        return true;
    std::memset(buffer, 0, kCopyBlock);
    for (std::uint64_t at = from; at < to;) {
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(kCopyBlock, to - at));
        if (!WriteAt(file, at, buffer, count))
            return false;
        at += count;
    }
    return true;
}

// Moves the store's bytes from length on to its start, chunk by chunk, each chunk recorded
// in the journal before it is written, and resumes after the latest record (whose bytes are
// in buffer). Source ranges that are holes make holes, so a sparse store moves as fast as its
// data.
bool MoveDown(File& storeFile, File& journal, std::uint64_t size, std::uint64_t length,
              const std::optional<Record>& latest, BYTE* buffer) {
    const std::uint64_t total = size - length;
    std::uint64_t to = 0;
    std::uint64_t sequence = 0;
    if (latest) {
        // The chunk may have been written in part: write it again from its record.
        if (!WriteAt(storeFile, latest->to, buffer, static_cast<std::size_t>(latest->count)) ||
            !Flush(storeFile))
            return false;
        sequence = latest->sequence;
        to = latest->to + latest->count;
    }
    while (to < total) {
        const std::uint64_t from = length + to;
        std::uint64_t dataStart = 0;
        std::uint64_t dataEnd = 0;
        if (!NextData(storeFile, from, dataStart, dataEnd))
            return false;
        if (dataStart > from) {
            const std::uint64_t holeEnd = std::min(dataStart - length, total);
            // On the disk before a later record: a resumed move does not zero again.
            if (!Zero(storeFile, to, holeEnd, buffer) || !Flush(storeFile))
                return false;
            to = holeEnd;
            continue;
        }
        const Record record{sequence + 1, to, std::min<std::uint64_t>(kCopyBlock, total - to)};
        // The record of the chunk before is overwritten next time: its chunk is on the disk
        // before that, as it was flushed below.
        if (!ReadAt(storeFile, from, buffer, static_cast<std::size_t>(record.count)) ||
            !WriteRecord(journal, record, buffer) ||
            !WriteAt(storeFile, to, buffer, static_cast<std::size_t>(record.count)) ||
            !Flush(storeFile))
            return false;
        sequence = record.sequence;
        to += record.count;
    }
    return true;
}

enum class TailCopy { kCopied, kNoSpace, kFailed };

// The store's bytes from length on, copied whole into a fresh TailPath() and flushed with its
// name; nothing stands there when it failed (kNoSpace: for want of space).
TailCopy CopyTail(File& storeFile, std::uint64_t size, std::uint64_t length, BYTE* buffer) {
    const std::string tail = TailPath();
    platform::DeleteFileA(tail.c_str());
    File file = OpenExclusive(tail, kReadWrite, FileDisposition::kCreateNew);
    const bool copied = file && CopyData(storeFile, length, file, 0, size - length, buffer) &&
                        platform::SetFileSize(file, size - length).ok() &&
                        platform::CopyFileMode(storeFile, file).ok() && Flush(file);
    // Read before the calls below can change it.
    const bool noSpace = !copied && platform::LastErrorWasNoSpace();
    const bool made = static_cast<bool>(file);
    if (file.Close().ok() && copied && platform::FlushFolderOfFile(tail.c_str()))
        return TailCopy::kCopied;
    if (made)
        platform::DeleteFileA(tail.c_str());
    return noSpace ? TailCopy::kNoSpace : TailCopy::kFailed;
}

std::string DiscardedTotalPath() {
    return KeyStoreFolder() + "/keyblock.discarded";
}

}  // namespace

// The newest record of a move of total bytes, its bytes in buffer. A header that is not whole
// (never written, or torn) is no record: its chunk was never written.
Latest LatestRecord(File& journal, std::uint64_t total, BYTE* buffer) {
    std::optional<Record> slots[2];
    std::uint64_t dataChecks[2] = {};
    for (std::uint64_t slot = 0; slot < 2; ++slot) {
        RecordHeader header;
        if (!ReadAt(journal, SlotAt(slot), &header, sizeof header) ||
            header.headerCheck != HeaderCheck(header) || header.sequence % 2 != slot ||
            header.sequence == 0 || header.count == 0 || header.count > kCopyBlock ||
            header.to > total || header.count > total - header.to)
            continue;
        slots[slot] = Record{header.sequence, header.to, header.count};
        dataChecks[slot] = header.dataCheck;
    }
    if (!slots[0] && !slots[1])
        return Latest{};
    const std::size_t newest =
        !slots[0] || (slots[1] && slots[1]->sequence > slots[0]->sequence) ? 1 : 0;
    const Record record = *slots[newest];
    // The other slot holds the record before it, or nothing yet.
    if (const std::optional<Record>& other = slots[1 - newest];
        other && other->sequence + 1 != record.sequence)
        return Latest{true, {}};
    if (!ReadAt(journal, SlotAt(record.sequence) + kRecordHeader, buffer,
                static_cast<std::size_t>(record.count)) ||
        Checksum(record.sequence, buffer, record.count) != dataChecks[newest])
        return Latest{true, {}};
    return Latest{false, record};
}

// The tail, whole on the disk and recorded so, renamed over the store: the store's name goes
// from the whole store to the cut one at once.
bool ReplaceByTail() {
    return platform::MoveFileExA(TailPath().c_str(), KeyStorePath().c_str(),
                                 platform::MOVEFILE_REPLACE_EXISTING |
                                     platform::MOVEFILE_WRITE_THROUGH) != platform::FALSE;
}

// Takes the store's first length bytes away. A move that had begun goes on; a front that is
// whole blocks is collapsed where the file system can; otherwise the tail is copied to a fresh
// file, recorded in the journal (closed for that), and renamed over the store, so the journal
// never holds a second copy of the store's bytes. Only where the file system has no room for
// the tail does it move down in place, chunk by chunk under the journal's records; the store is
// then cut to its new size.
bool CutFront(File& storeFile, File& journalFile, std::uint64_t size, std::uint64_t length,
              const std::optional<Record>& latest, BYTE* buffer) {
    if (length < size && !latest) {
        if (platform::CollapseFileFront(storeFile, length).ok())
            return Flush(storeFile);
        switch (CopyTail(storeFile, size, length, buffer)) {
            case TailCopy::kCopied:
                storeFile.Close();
                journalFile.Close();
                return MarkTailCopied() && ReplaceByTail();
            case TailCopy::kFailed:
                return false;
            case TailCopy::kNoSpace:
                break;
        }
    }
    if (length < size && !MoveDown(storeFile, journalFile, size, length, latest, buffer))
        return false;
    return platform::SetFileSize(storeFile, size - length).ok() && Flush(storeFile);
}

// What a take cuts from the store's front: its key and the bytes discarded with it.
std::uint64_t CutOf(const Journal& journal) {
    return journal.length + journal.discard;
}

// Sets the running total of discarded bytes to what the take's journal says it is once the
// take is done: run again after a crash, it counts nothing twice. Written whole under another
// name and renamed into place, as the journal is.
bool CountDiscarded(const Journal& journal) {
    if (journal.discard == 0)
        return true;
    const std::string text = std::to_string(journal.discardedTotal) + "\n";
    const std::string path = DiscardedTotalPath();
    const std::string next = path + ".new";
    platform::DeleteFileA(next.c_str());
    File file = OpenExclusive(next, kReadWrite, FileDisposition::kCreateNew);
    const bool written =
        file && WriteAt(file, 0, text.data(), static_cast<std::size_t>(text.size())) && Flush(file);
    if (file.Close().ok() && written &&
        platform::MoveFileExA(
            next.c_str(), path.c_str(),
            platform::MOVEFILE_REPLACE_EXISTING | platform::MOVEFILE_WRITE_THROUGH))
        return true;
    platform::DeleteFileA(next.c_str());
    return false;
}

bool CutBack(File& storeFile, std::uint64_t size) {
    return platform::SetFileSize(storeFile, size).ok() && Flush(storeFile);
}

}  // namespace tandrix::store::journal_internal

namespace tandrix::store {

using namespace journal_internal;

std::uint64_t DiscardedTotal() {
    File file =
        OpenExclusive(DiscardedTotalPath(), FileAccess::kRead, FileDisposition::kOpenExisting);
    if (!file)
        return 0;
    char text[24] = {};
    const platform::Transfer read = file.ReadAt(0, platform::BytesOf(text, sizeof text - 1));
    if (!read.ok())
        return 0;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < read.bytes && i < 19 && text[i] >= '0' && text[i] <= '9'; ++i)
        total = total * 10 + static_cast<std::uint64_t>(text[i] - '0');
    return total;
}

std::uint64_t DiscardFor(const File& storeFile, std::uint64_t size, std::uint64_t length) {
    if (size <= platform::RoundedCutAbove(kRoundedCutAbove))
        return 0;
    const std::uint32_t block = platform::CollapseBlockOf(storeFile);
    if (block == 0 || block > kLargestBlock)
        return 0;
    const std::uint64_t rest = length % block;
    return rest == 0 ? 0 : std::min<std::uint64_t>(block - rest, size - length);
}

KeyBlock CopyBuffer() {
    return AllocateKeyBlock(kCopyBlock);
}

bool CopyData(File& source, std::uint64_t sourceAt, File& target, std::uint64_t targetAt,
              std::uint64_t length, BYTE* buffer) {
    const std::uint64_t end = sourceAt + length;
    for (std::uint64_t at = sourceAt; at < end;) {
        std::uint64_t dataStart = 0;
        std::uint64_t dataEnd = 0;
        if (!NextData(source, at, dataStart, dataEnd))
            return false;
        if (dataStart >= end)
            break;
        at = dataStart;
        const std::uint64_t runEnd = std::min(dataEnd, end);
        // Inside the kernel where it can; what it leaves goes through the buffer.
        std::uint64_t copied = 0;
        platform::CopyFileRange(source, at, target, targetAt + (at - sourceAt), runEnd - at,
                                &copied);
        at += copied;
        while (at < runEnd) {
            const auto count =
                static_cast<std::size_t>(std::min<std::uint64_t>(kCopyBlock, runEnd - at));
            if (!ReadAt(source, at, buffer, count) ||
                !WriteAt(target, targetAt + (at - sourceAt), buffer, count))
                return false;
            at += count;
        }
    }
    return true;
}

}  // namespace tandrix::store
