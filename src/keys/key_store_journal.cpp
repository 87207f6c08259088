#include "keys/key_store_journal.h"

#include <cstring>
#include <utility>

#include "keys/key_file.h"
#include "keys/key_store.h"
#include "platform/file_ranges.h"
#include "platform/files.h"
#include "platform/name_taken.h"

namespace tandrix::store {

namespace {

using platform::BYTE;
using platform::DWORD;
using platform::HANDLE;
using platform::UniqueHandle;

constexpr DWORD kReadWrite = platform::GENERIC_READ | platform::GENERIC_WRITE;
constexpr char kJournalTitle[] = "tandrix key store journal 1\n";
// The journal's text fits here; the move's records follow it.
constexpr std::uint64_t kHeaderSize = 4096;
// Where the phase letter stands: "phase I", "phase S" or "phase G".
constexpr std::uint64_t kPhaseAt = 6;
constexpr std::uint64_t kRecordHeader = 32;

void AddText(std::string& out, const char* name, const std::string& text) {
    out += name;
    out += ' ';
    out += std::to_string(text.size());
    out += ' ';
    out += text;
    out += '\n';
}

std::string Serialise(const Journal& journal) {
    std::string out = journal.givingBack ? "phase G\n" : journal.staged ? "phase S\n" : "phase I\n";
    out += kJournalTitle;
    out += journal.kind == Journal::Kind::kTake ? "take\n" : "fill\n";
    out += "store " + std::to_string(journal.storeSize) + "\n";
    out += "length " + std::to_string(journal.length) + "\n";
    AddText(out, "temporary", journal.temporary);
    AddText(out, "target", journal.target);
    AddText(out, "pad", journal.pad);
    out += journal.replace ? "replace 1\n" : "replace 0\n";
    out += "end\n";
    return out;
}

// Reads the journal's text back; nothing for a journal that was not written to its end.
class Reader {
  public:
    explicit Reader(std::string text) : text_(std::move(text)) {}

    bool Line(std::string_view expected) {
        if (text_.compare(at_, expected.size(), expected) != 0)
            return false;
        at_ += expected.size();
        return true;
    }
    bool Number(std::string_view name, std::uint64_t& value) {
        if (!Line(name) || !Line(" "))
            return false;
        const std::size_t end = text_.find('\n', at_);
        if (end == std::string::npos || end == at_)
            return false;
        value = 0;
        for (std::size_t i = at_; i < end; ++i) {
            if (text_[i] < '0' || text_[i] > '9')
                return false;
            value = value * 10 + static_cast<std::uint64_t>(text_[i] - '0');
        }
        at_ = end + 1;
        return true;
    }
    bool Text(std::string_view name, std::string& value) {
        if (!Line(name) || !Line(" "))
            return false;
        const std::size_t space = text_.find(' ', at_);
        if (space == std::string::npos)
            return false;
        std::uint64_t length = 0;
        for (std::size_t i = at_; i < space; ++i) {
            if (text_[i] < '0' || text_[i] > '9')
                return false;
            length = length * 10 + static_cast<std::uint64_t>(text_[i] - '0');
        }
        if (length > text_.size() || space + 1 + length >= text_.size() ||
            text_[space + 1 + length] != '\n')
            return false;
        value = text_.substr(space + 1, length);
        at_ = space + 2 + length;
        return true;
    }

  private:
    std::string text_;
    std::size_t at_ = 0;
};

std::optional<Journal> Parse(std::string text) {
    Journal journal;
    if (text.size() < 8 || text.compare(0, 6, "phase ") != 0 || text[7] != '\n')
        return std::nullopt;
    if (text[kPhaseAt] != 'I' && text[kPhaseAt] != 'S' && text[kPhaseAt] != 'G')
        return std::nullopt;
    journal.givingBack = text[kPhaseAt] == 'G';
    journal.staged = text[kPhaseAt] != 'I';
    Reader reader(text.substr(8));
    if (!reader.Line(kJournalTitle))
        return std::nullopt;
    if (reader.Line("take\n"))
        journal.kind = Journal::Kind::kTake;
    else if (reader.Line("fill\n"))
        journal.kind = Journal::Kind::kFill;
    else
        return std::nullopt;
    if (!reader.Number("store", journal.storeSize) || !reader.Number("length", journal.length) ||
        !reader.Text("temporary", journal.temporary) || !reader.Text("target", journal.target) ||
        !reader.Text("pad", journal.pad))
        return std::nullopt;
    // Journals of earlier versions have no replace line: their takes replaced.
    std::uint64_t replace = 1;
    if (!reader.Line("end\n") &&
        (!reader.Number("replace", replace) || replace > 1 || !reader.Line("end\n")))
        return std::nullopt;
    journal.replace = replace == 1;
    return journal;
}

bool SizeOf(HANDLE file, std::uint64_t& size) {
    return platform::GetFileSizeEx(file, &size) != platform::FALSE;
}

bool ReadAt(HANDLE file, std::uint64_t at, void* into, DWORD count) {
    DWORD got = 0;
    return platform::ReadFileAt(file, at, into, count, &got) && got == count;
}

bool WriteAt(HANDLE file, std::uint64_t at, const void* bytes, DWORD count) {
    DWORD written = 0;
    return platform::WriteFileAt(file, at, bytes, count, &written) && written == count;
}

bool Flush(HANDLE file) {
    return platform::FlushFileBuffers(file) != platform::FALSE;
}

bool IsFolder(const std::string& path) {
    const DWORD attributes = platform::GetFileAttributesA(path.c_str());
    return attributes != platform::INVALID_FILE_ATTRIBUTES &&
           (attributes & platform::FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool Exists(const std::string& path) {
    return platform::GetFileAttributesA(path.c_str()) != platform::INVALID_FILE_ATTRIBUTES;
}

std::uint64_t Checksum(std::uint64_t seed, const BYTE* bytes, std::uint64_t count) {
    std::uint64_t hash = 1469598103934665603ull ^ seed;
    for (std::uint64_t i = 0; i < count; ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

// One step of the move that cuts a store without collapse: the chunk's bytes, as they were
// read from the store, and where they go. Two slots take turns, so that a record torn by a
// crash leaves the one before it whole.
struct Record {
    std::uint64_t sequence = 0;
    std::uint64_t to = 0;
    std::uint64_t count = 0;
};

std::uint64_t SlotAt(std::uint64_t sequence) {
    return kHeaderSize + (sequence % 2) * (kRecordHeader + kCopyBlock);
}

bool WriteRecord(HANDLE journal, const Record& record, const BYTE* bytes) {
    std::uint64_t header[4] = {record.sequence, record.to, record.count, 0};
    header[3] =
        Checksum(record.sequence ^ (record.to << 1) ^ (record.count << 2), bytes, record.count);
    const std::uint64_t at = SlotAt(record.sequence);
    return WriteAt(journal, at + kRecordHeader, bytes, static_cast<DWORD>(record.count)) &&
           WriteAt(journal, at, header, sizeof header) && Flush(journal);
}

// The newest whole record, its bytes in buffer.
std::optional<Record> LatestRecord(HANDLE journal, BYTE* buffer) {
    std::optional<Record> latest;
    for (std::uint64_t slot = 0; slot < 2; ++slot) {
        std::uint64_t header[4] = {};
        const std::uint64_t at = kHeaderSize + slot * (kRecordHeader + kCopyBlock);
        if (!ReadAt(journal, at, header, sizeof header) || header[2] == 0 ||
            header[2] > kCopyBlock || header[0] % 2 != slot)
            continue;
        if (latest && latest->sequence > header[0])
            continue;
        if (!ReadAt(journal, at + kRecordHeader, buffer, static_cast<DWORD>(header[2])) ||
            Checksum(header[0] ^ (header[1] << 1) ^ (header[2] << 2), buffer, header[2]) !=
                header[3])
            continue;
        latest = Record{header[0], header[1], header[2]};
    }
    // The bytes of the latest are what the buffer must hold.
    if (latest) {
        const std::uint64_t at = SlotAt(latest->sequence);
        if (!ReadAt(journal, at + kRecordHeader, buffer, static_cast<DWORD>(latest->count)))
            return std::nullopt;
    }
    return latest;
}

bool HoldsData(HANDLE file, std::uint64_t from, std::uint64_t to) {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    return !platform::NextFileData(file, from, &start, &end) || start < to;
}

// Makes [from, to) of the store read as zeros.
bool Zero(HANDLE file, std::uint64_t from, std::uint64_t to, BYTE* buffer) {
    if (from >= to || !HoldsData(file, from, to))
        return true;
    if (platform::ZeroFileRange(file, from, to - from))
        return true;
    std::memset(buffer, 0, kCopyBlock);
    for (std::uint64_t at = from; at < to;) {
        const auto count = static_cast<DWORD>(std::min<std::uint64_t>(kCopyBlock, to - at));
        if (!WriteAt(file, at, buffer, count))
            return false;
        at += count;
    }
    return true;
}

// Moves the store's bytes from length on to its start, chunk by chunk, each chunk recorded
// in the journal before it is written, and resumes after the last record that was whole.
// Source ranges that are holes make holes, so a sparse store moves as fast as its data.
bool MoveDown(HANDLE storeFile, HANDLE journal, std::uint64_t size, std::uint64_t length,
              BYTE* buffer) {
    const std::uint64_t total = size - length;
    std::uint64_t to = 0;
    std::uint64_t sequence = 0;
    if (const std::optional<Record> record = LatestRecord(journal, buffer)) {
        // The chunk may have been written in part: write it again from its record.
        if (!WriteAt(storeFile, record->to, buffer, static_cast<DWORD>(record->count)) ||
            !Flush(storeFile))
            return false;
        sequence = record->sequence;
        to = record->to + record->count;
    }
    while (to < total) {
        const std::uint64_t from = length + to;
        std::uint64_t dataStart = 0;
        std::uint64_t dataEnd = 0;
        if (!platform::NextFileData(storeFile, from, &dataStart, &dataEnd))
            return false;
        if (dataStart > from) {
            const std::uint64_t holeEnd = std::min(dataStart - length, total);
            if (!Zero(storeFile, to, holeEnd, buffer))
                return false;
            to = holeEnd;
            continue;
        }
        const Record record{sequence + 1, to, std::min<std::uint64_t>(kCopyBlock, total - to)};
        // The record of the chunk before is overwritten next time: its chunk is on the disk
        // before that, as it was flushed below.
        if (!ReadAt(storeFile, from, buffer, static_cast<DWORD>(record.count)) ||
            !WriteRecord(journal, record, buffer) ||
            !WriteAt(storeFile, to, buffer, static_cast<DWORD>(record.count)) || !Flush(storeFile))
            return false;
        sequence = record.sequence;
        to += record.count;
    }
    return true;
}

// Takes the store's first length bytes away: collapsed where the file system can, moved
// down otherwise, the store then cut to its new size.
bool CutFront(HANDLE storeFile, HANDLE journal, std::uint64_t size, std::uint64_t length,
              BYTE* buffer) {
    if (length < size) {
        const bool moving = LatestRecord(journal, buffer).has_value();
        if (!moving && platform::CollapseFileFront(storeFile, length))
            return Flush(storeFile);
        if (!MoveDown(storeFile, journal, size, length, buffer))
            return false;
    }
    return platform::SetFileSizeEx(storeFile, size - std::min(size, length)) && Flush(storeFile);
}

Recovery Finished() {
    return Recovery{RemoveJournal() ? RecoveryResult::kFinished : RecoveryResult::kUnfinished, {}};
}

Recovery Unfinished() {
    return Recovery{RecoveryResult::kUnfinished, {}};
}

// Appends a staged key that could not take its name to the end of the cut store, then removes
// it. Every step can run again: the store is first cut back to its size without the key.
Recovery GiveBack(const Journal& journal) {
    const Recovery given{RecoveryResult::kGivenBack, {}};
    if (!FileStandsAt(journal.temporary))
        return RemoveJournal() ? given : Unfinished();
    const std::uint64_t cut = journal.storeSize - journal.length;
    UniqueHandle storeFile = OpenExclusive(KeyStorePath(), kReadWrite, platform::OPEN_EXISTING);
    UniqueHandle key =
        OpenExclusive(journal.temporary, platform::GENERIC_READ, platform::OPEN_EXISTING);
    const KeyBlock buffer = CopyBuffer();
    std::uint64_t size = 0;
    std::uint64_t keySize = 0;
    if (!storeFile || !key || !buffer || !SizeOf(storeFile.get(), size) ||
        !SizeOf(key.get(), keySize) || size < cut || keySize != journal.length)
        return Unfinished();
    if (!platform::SetFileSizeEx(storeFile.get(), cut) ||
        !CopyData(key.get(), 0, storeFile.get(), cut, journal.length, buffer.get()) ||
        !platform::SetFileSizeEx(storeFile.get(), journal.storeSize) || !Flush(storeFile.get()))
        return Unfinished();
    key.reset();
    if (!platform::DeleteFileA(journal.temporary.c_str()) ||
        !platform::FlushFolderOfFile(journal.temporary.c_str()))
        return Unfinished();
    return RemoveJournal() ? given : Unfinished();
}

Recovery RecoverTake(UniqueHandle& journalFile, const Journal& journal) {
    const std::string folder = FolderOf(journal.temporary);
    if (!IsFolder(folder))
        return Recovery{RecoveryResult::kWaitingForMedium, folder};
    if (journal.givingBack) {
        journalFile.reset();
        return GiveBack(journal);
    }
    if (!journal.staged) {
        // The key file may be incomplete; the store was not touched.
        journalFile.reset();
        platform::DeleteFileA(journal.temporary.c_str());
        return Exists(journal.temporary) ? Unfinished() : Finished();
    }
    UniqueHandle storeFile = OpenExclusive(KeyStorePath(), kReadWrite, platform::OPEN_EXISTING);
    const KeyBlock buffer = CopyBuffer();
    std::uint64_t size = 0;
    if (!storeFile || !buffer || !SizeOf(storeFile.get(), size))
        return Unfinished();
    const bool staged = FileStandsAt(journal.temporary);
    if (size == journal.storeSize) {
        // A key file the user removed before it took its name gives its bytes back, unless the
        // move had begun.
        if (!staged && !LatestRecord(journalFile.get(), buffer.get())) {
            journalFile.reset();
            return Finished();
        }
        if (!CutFront(storeFile.get(), journalFile.get(), size, journal.length, buffer.get()))
            return Unfinished();
    } else if (size + journal.length != journal.storeSize) {
        return Unfinished();
    }
    storeFile.reset();
    journalFile.reset();
    const DWORD replace = journal.replace ? platform::MOVEFILE_REPLACE_EXISTING : 0;
    if (staged && !platform::MoveFileExA(journal.temporary.c_str(), journal.target.c_str(),
                                         replace | platform::MOVEFILE_WRITE_THROUGH)) {
        // A file that took the name since the take looked is not replaced: the key goes back.
        if (!journal.replace && platform::NameIsTaken(journal.target.c_str()))
            return MarkGivingBack() ? GiveBack(journal) : Unfinished();
        return Unfinished();
    }
    return Finished();
}

// Whether length bytes of a from aAt equal those of b from bAt.
bool SameBytes(HANDLE a, std::uint64_t aAt, HANDLE b, std::uint64_t bAt, std::uint64_t length,
               BYTE* buffer) {
    const DWORD half = kCopyBlock / 2;
    for (std::uint64_t done = 0; done < length;) {
        const auto count = static_cast<DWORD>(std::min<std::uint64_t>(half, length - done));
        if (!ReadAt(a, aAt + done, buffer, count) || !ReadAt(b, bAt + done, buffer + half, count) ||
            std::memcmp(buffer, buffer + half, count) != 0)
            return false;
        done += count;
    }
    return true;
}

Recovery RecoverFill(UniqueHandle& journalFile, const Journal& journal) {
    journalFile.reset();
    UniqueHandle storeFile = OpenExclusive(KeyStorePath(), kReadWrite, platform::OPEN_EXISTING);
    if (!storeFile)
        return Exists(KeyStorePath()) ? Unfinished() : Finished();
    std::uint64_t size = 0;
    if (!SizeOf(storeFile.get(), size))
        return Unfinished();
    const std::uint64_t full = journal.storeSize + journal.length;
    if (size <= journal.storeSize)
        return Finished();
    if (size < full) {
        // A half append: the pad still holds all of it.
        if (!platform::SetFileSizeEx(storeFile.get(), journal.storeSize) || !Flush(storeFile.get()))
            return Unfinished();
        return Finished();
    }
    UniqueHandle pad = OpenExclusive(journal.pad, kReadWrite, platform::OPEN_EXISTING);
    if (!pad)
        return Exists(journal.pad) ? Unfinished() : Finished();
    const KeyBlock buffer = CopyBuffer();
    std::uint64_t padSize = 0;
    if (!buffer || !SizeOf(pad.get(), padSize))
        return Unfinished();
    // The pad was emptied (and may have been written again since) unless it still begins
    // with the bytes appended to the store.
    if (padSize < journal.length ||
        !SameBytes(pad.get(), 0, storeFile.get(), journal.storeSize, journal.length, buffer.get()))
        return Finished();
    // Exactly the appended bytes: the fill is finished by emptying the pad. More: a producer
    // wrote to it since, so the append is undone and the pad keeps everything.
    const bool done =
        padSize == journal.length
            ? platform::SetFileSizeEx(pad.get(), 0) && Flush(pad.get())
            : platform::SetFileSizeEx(storeFile.get(), journal.storeSize) && Flush(storeFile.get());
    return done ? Finished() : Unfinished();
}

}  // namespace

UniqueHandle OpenExclusive(const std::string& path, DWORD access, DWORD disposition) {
    return UniqueHandle(platform::CreateFileA(path.c_str(), access, 0, disposition,
                                              platform::FILE_ATTRIBUTE_OWNER_ONLY));
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string JournalPath() {
    return KeyStoreFolder() + "/keyblock.journal";
}

bool WriteJournal(const Journal& journal) {
    const std::string text = Serialise(journal);
    if (text.size() > kHeaderSize)
        return false;
    UniqueHandle file = OpenExclusive(JournalPath(), kReadWrite, platform::CREATE_NEW);
    if (!file)
        return false;
    const bool written =
        WriteAt(file.get(), 0, text.data(), static_cast<DWORD>(text.size())) && Flush(file.get());
    file.reset();
    if (written && platform::FlushFolderOfFile(JournalPath().c_str()))
        return true;
    RemoveJournal();
    return false;
}

namespace {

bool MarkPhase(const char* letter) {
    UniqueHandle file = OpenExclusive(JournalPath(), kReadWrite, platform::OPEN_EXISTING);
    return file && WriteAt(file.get(), kPhaseAt, letter, 1) && Flush(file.get());
}

}  // namespace

bool MarkStaged() {
    return MarkPhase("S");
}

bool MarkGivingBack() {
    return MarkPhase("G");
}

bool RemoveJournal() {
    const std::string path = JournalPath();
    if (!platform::DeleteFileA(path.c_str()) && Exists(path))
        return false;
    platform::FlushFolderOfFile(path.c_str());
    return true;
}

Recovery Recover() {
    const std::string path = JournalPath();
    UniqueHandle file = OpenExclusive(path, kReadWrite, platform::OPEN_EXISTING);
    if (!file)
        return Exists(path) ? Unfinished() : Recovery{};
    std::string text(kHeaderSize, '\0');
    DWORD got = 0;
    if (!platform::ReadFileAt(file.get(), 0, text.data(), static_cast<DWORD>(text.size()), &got))
        return Unfinished();
    text.resize(got);
    const std::optional<Journal> journal = Parse(text.substr(0, text.find('\0')));
    if (!journal) {
        // Torn while it was written: nothing was done after it.
        file.reset();
        return Finished();
    }
    return journal->kind == Journal::Kind::kTake ? RecoverTake(file, *journal)
                                                 : RecoverFill(file, *journal);
}

KeyBlock CopyBuffer() {
    return AllocateKeyBlock(kCopyBlock);
}

bool CopyData(HANDLE source, std::uint64_t sourceAt, HANDLE target, std::uint64_t targetAt,
              std::uint64_t length, BYTE* buffer) {
    const std::uint64_t end = sourceAt + length;
    for (std::uint64_t at = sourceAt; at < end;) {
        std::uint64_t dataStart = 0;
        std::uint64_t dataEnd = 0;
        if (!platform::NextFileData(source, at, &dataStart, &dataEnd))
            return false;
        if (dataStart >= end)
            break;
        at = dataStart;
        const std::uint64_t runEnd = std::min(dataEnd, end);
        // Inside the kernel where it can; what it leaves goes through the buffer.
        std::uint64_t copied = 0;
        platform::CopyFileRangeEx(source, at, target, targetAt + (at - sourceAt), runEnd - at,
                                  &copied);
        at += copied;
        while (at < runEnd) {
            const auto count = static_cast<DWORD>(std::min<std::uint64_t>(kCopyBlock, runEnd - at));
            if (!ReadAt(source, at, buffer, count) ||
                !WriteAt(target, targetAt + (at - sourceAt), buffer, count))
                return false;
            at += count;
        }
    }
    return true;
}

}  // namespace tandrix::store
