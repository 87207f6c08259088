#include "keys/key_store_journal.h"

#include <cstring>
#include <utility>

#include "keys/key_file.h"
#include "keys/key_store.h"
#include "platform/file_guard.h"
#include "platform/file_ranges.h"
#include "platform/files.h"
#include "platform/name_taken.h"
#include "platform/volume_identity.h"

namespace tandrix::store {

namespace {

using platform::BYTE;
using platform::DWORD;
using platform::HANDLE;
using platform::UniqueHandle;

constexpr DWORD kReadWrite = platform::GENERIC_READ | platform::GENERIC_WRITE;
constexpr char kJournalTitle[] = "tandrix key store journal 3\n";
// The journal's text fits here; the move's records follow it.
constexpr std::uint64_t kHeaderSize = 4096;
constexpr std::uint64_t kRecordHeader = 32;
// No key is longer than the key size rule gives for the largest input.
constexpr std::uint64_t kLongestKey = 1ull << 31;
// No file system's block is larger: a take discards less.
constexpr std::uint64_t kLargestBlock = 1ull << 16;
constexpr char kTakePrefix[] = ".tandrix-take-";
constexpr char kTakeSuffix[] = ".tmp";
// The letters of MakeTemporaryName.
constexpr std::size_t kTakeLetters = 10;

std::uint64_t Checksum(std::uint64_t seed, const BYTE* bytes, std::uint64_t count) {
    std::uint64_t hash = 1469598103934665603ull ^ seed;
    for (std::uint64_t i = 0; i < count; ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

std::uint64_t TextChecksum(const std::string& text) {
    return Checksum(0, reinterpret_cast<const BYTE*>(text.data()), text.size());
}

std::string Hex(std::uint64_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i) {
        out[static_cast<std::size_t>(i)] = kDigits[value & 15];
        value >>= 4;
    }
    return out;
}

void AddText(std::string& out, const char* name, const std::string& text) {
    out += name;
    out += ' ';
    out += std::to_string(text.size());
    out += ' ';
    out += text;
    out += '\n';
}

const char* PhaseOf(const Journal& journal) {
    if (journal.givingBack)
        return "giving-back";
    if (journal.tailCopied)
        return "tail-copied";
    if (journal.staged)
        return "staged";
    return journal.flushed ? "flushed" : "intent";
}

// The text, ending in a line with the checksum of all before it.
std::string Serialise(const Journal& journal) {
    std::string out = kJournalTitle;
    out += journal.kind == Journal::Kind::kTake ? "take\n" : "fill\n";
    out += std::string("phase ") + PhaseOf(journal) + "\n";
    out += "store " + std::to_string(journal.storeSize) + "\n";
    out += "length " + std::to_string(journal.length) + "\n";
    // Only a take whose cut discards bytes says so, as journals of takes that discard none did.
    if (journal.discard != 0)
        out += "discard " + std::to_string(journal.discard) + " total " +
               std::to_string(journal.discardedTotal) + "\n";
    AddText(out, "temporary", journal.temporary);
    AddText(out, "target", journal.target);
    AddText(out, "pad", journal.pad);
    AddText(out, "volume", journal.volume);
    AddText(out, "volume-path", journal.volumePath);
    AddText(out, "mount", journal.mountPoint);
    AddText(out, "fstype", journal.fsType);
    // Only a take names a key file that may or may not replace one.
    if (journal.kind == Journal::Kind::kTake)
        out += journal.replace ? "replace 1\n" : "replace 0\n";
    out += "check " + Hex(TextChecksum(out)) + "\n";
    return out;
}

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
        return Line(name) && Line(" ") && Value('\n', value);
    }
    // Digits up to the end character, which is passed.
    bool Value(char endsWith, std::uint64_t& value) {
        const std::size_t end = text_.find(endsWith, at_);
        if (end == std::string::npos || !Digits(at_, end, value))
            return false;
        at_ = end + 1;
        return true;
    }
    bool Text(std::string_view name, std::string& value) {
        if (!Line(name) || !Line(" "))
            return false;
        const std::size_t space = text_.find(' ', at_);
        std::uint64_t length = 0;
        if (space == std::string::npos || !Digits(at_, space, length))
            return false;
        if (length >= text_.size() - space || text_[space + 1 + length] != '\n')
            return false;
        value = text_.substr(space + 1, length);
        at_ = space + 2 + length;
        return true;
    }
    std::size_t At() const { return at_; }

  private:
    // At most 19 digits: no number that fits 64 bits is longer, and none wraps.
    bool Digits(std::size_t from, std::size_t to, std::uint64_t& value) const {
        if (from >= to || to - from > 19)
            return false;
        value = 0;
        for (std::size_t i = from; i < to; ++i) {
            if (text_[i] < '0' || text_[i] > '9')
                return false;
            value = value * 10 + static_cast<std::uint64_t>(text_[i] - '0');
        }
        return true;
    }

    std::string text_;
    std::size_t at_ = 0;
};

// The journal the text describes; nothing for a text that is not one whole journal whose
// checksum matches.
std::optional<Journal> Parse(const std::string& text) {
    Journal journal;
    Reader reader(text);
    if (!reader.Line(kJournalTitle))
        return std::nullopt;
    if (reader.Line("take\n"))
        journal.kind = Journal::Kind::kTake;
    else if (reader.Line("fill\n"))
        journal.kind = Journal::Kind::kFill;
    else
        return std::nullopt;
    const bool take = journal.kind == Journal::Kind::kTake;
    if (reader.Line("phase staged\n")) {
        journal.staged = take;
    } else if (reader.Line("phase tail-copied\n")) {
        journal.staged = take;
        journal.tailCopied = take;
    } else if (reader.Line("phase giving-back\n")) {
        // Only a staged key can go back.
        journal.staged = take;
        journal.givingBack = take;
    } else if (reader.Line("phase flushed\n")) {
        journal.flushed = !take;
    } else if (!reader.Line("phase intent\n")) {
        return std::nullopt;
    }
    if (!reader.Number("store", journal.storeSize) || !reader.Number("length", journal.length))
        return std::nullopt;
    if (reader.Line("discard ") && (!reader.Value(' ', journal.discard) || !reader.Line("total ") ||
                                    !reader.Value('\n', journal.discardedTotal)))
        return std::nullopt;
    if (!reader.Text("temporary", journal.temporary) || !reader.Text("target", journal.target) ||
        !reader.Text("pad", journal.pad) || !reader.Text("volume", journal.volume) ||
        !reader.Text("volume-path", journal.volumePath) ||
        !reader.Text("mount", journal.mountPoint) || !reader.Text("fstype", journal.fsType))
        return std::nullopt;
    std::uint64_t replace = 1;
    if (take && (!reader.Number("replace", replace) || replace > 1))
        return std::nullopt;
    journal.replace = replace == 1;
    const std::size_t body = reader.At();
    if (!reader.Line("check ") || text.compare(reader.At(), std::string::npos,
                                               Hex(TextChecksum(text.substr(0, body))) + "\n") != 0)
        return std::nullopt;
    // A phase that does not belong to the kind (a fill "staged") fails the round trip.
    if (Serialise(journal) != text)
        return std::nullopt;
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

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string NewJournalPath() {
    return JournalPath() + ".new";
}

bool JournalIsPrivate(const platform::FileGuard& journal) {
    return journal.regular && !journal.link && journal.ownedByUser && !journal.othersMayWrite;
}

bool FolderIsPrivate(const platform::FileGuard& folder) {
    return folder.exists && folder.folder && !folder.link &&
           (folder.ownedByUser || folder.ownedBySystem) && !folder.othersMayWrite;
}

// One step of the move that cuts a store without collapse: the chunk's bytes, as they were
// read from the store, and where they go. Two slots take turns, so that the record before the
// one being written stays whole.
struct Record {
    std::uint64_t sequence = 0;
    std::uint64_t to = 0;
    std::uint64_t count = 0;
};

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
bool WriteRecord(HANDLE journal, const Record& record, const BYTE* bytes) {
    RecordHeader header;
    header.sequence = record.sequence;
    header.to = record.to;
    header.count = static_cast<std::uint32_t>(record.count);
    header.dataCheck = Checksum(record.sequence, bytes, record.count);
    header.headerCheck = HeaderCheck(header);
    const std::uint64_t at = SlotAt(record.sequence);
    return WriteAt(journal, at + kRecordHeader, bytes, static_cast<DWORD>(record.count)) &&
           Flush(journal) && WriteAt(journal, at, &header, sizeof header) && Flush(journal);
}

struct Latest {
    bool damaged = false;
    std::optional<Record> record;
};

// The newest record of a move of total bytes, its bytes in buffer. A header that is not whole
// (never written, or torn) is no record: its chunk was never written.
Latest LatestRecord(HANDLE journal, std::uint64_t total, BYTE* buffer) {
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
                static_cast<DWORD>(record.count)) ||
        Checksum(record.sequence, buffer, record.count) != dataChecks[newest])
        return Latest{true, {}};
    return Latest{false, record};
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
// in the journal before it is written, and resumes after the latest record (whose bytes are
// in buffer). Source ranges that are holes make holes, so a sparse store moves as fast as its
// data.
bool MoveDown(HANDLE storeFile, HANDLE journal, std::uint64_t size, std::uint64_t length,
              const std::optional<Record>& latest, BYTE* buffer) {
    const std::uint64_t total = size - length;
    std::uint64_t to = 0;
    std::uint64_t sequence = 0;
    if (latest) {
        // The chunk may have been written in part: write it again from its record.
        if (!WriteAt(storeFile, latest->to, buffer, static_cast<DWORD>(latest->count)) ||
            !Flush(storeFile))
            return false;
        sequence = latest->sequence;
        to = latest->to + latest->count;
    }
    while (to < total) {
        const std::uint64_t from = length + to;
        std::uint64_t dataStart = 0;
        std::uint64_t dataEnd = 0;
        if (!platform::NextFileData(storeFile, from, &dataStart, &dataEnd))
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
        if (!ReadAt(storeFile, from, buffer, static_cast<DWORD>(record.count)) ||
            !WriteRecord(journal, record, buffer) ||
            !WriteAt(storeFile, to, buffer, static_cast<DWORD>(record.count)) || !Flush(storeFile))
            return false;
        sequence = record.sequence;
        to += record.count;
    }
    return true;
}

enum class TailCopy { kCopied, kNoSpace, kFailed };

// The store's bytes from length on, copied whole into a fresh TailPath() and flushed with its
// name; nothing stands there when it failed (kNoSpace: for want of space).
TailCopy CopyTail(HANDLE storeFile, std::uint64_t size, std::uint64_t length, BYTE* buffer) {
    const std::string tail = TailPath();
    platform::DeleteFileA(tail.c_str());
    UniqueHandle file = OpenExclusive(tail, kReadWrite, platform::CREATE_NEW);
    const bool copied = file && CopyData(storeFile, length, file.get(), 0, size - length, buffer) &&
                        platform::SetFileSizeEx(file.get(), size - length) &&
                        platform::CopyFileMode(storeFile, file.get()) && Flush(file.get());
    // Read before the calls below can change it.
    const bool noSpace = !copied && platform::LastErrorWasNoSpace();
    const bool made = static_cast<bool>(file);
    if (file.reset() && copied && platform::FlushFolderOfFile(tail.c_str()))
        return TailCopy::kCopied;
    if (made)
        platform::DeleteFileA(tail.c_str());
    return noSpace ? TailCopy::kNoSpace : TailCopy::kFailed;
}

bool MarkTailCopied();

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
bool CutFront(UniqueHandle& storeFile, UniqueHandle& journalFile, std::uint64_t size,
              std::uint64_t length, const std::optional<Record>& latest, BYTE* buffer) {
    if (length < size && !latest) {
        if (platform::CollapseFileFront(storeFile.get(), length))
            return Flush(storeFile.get());
        switch (CopyTail(storeFile.get(), size, length, buffer)) {
            case TailCopy::kCopied:
                storeFile.reset();
                journalFile.reset();
                return MarkTailCopied() && ReplaceByTail();
            case TailCopy::kFailed:
                return false;
            case TailCopy::kNoSpace:
                break;
        }
    }
    if (length < size &&
        !MoveDown(storeFile.get(), journalFile.get(), size, length, latest, buffer))
        return false;
    return platform::SetFileSizeEx(storeFile.get(), size - length) && Flush(storeFile.get());
}

// What a take cuts from the store's front: its key and the bytes discarded with it.
std::uint64_t CutOf(const Journal& journal) {
    return journal.length + journal.discard;
}

std::string DiscardedTotalPath() {
    return KeyStoreFolder() + "/keyblock.discarded";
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
    UniqueHandle file = OpenExclusive(next, kReadWrite, platform::CREATE_NEW);
    const bool written = file &&
                         WriteAt(file.get(), 0, text.data(), static_cast<DWORD>(text.size())) &&
                         Flush(file.get());
    if (file.reset() && written &&
        platform::MoveFileExA(
            next.c_str(), path.c_str(),
            platform::MOVEFILE_REPLACE_EXISTING | platform::MOVEFILE_WRITE_THROUGH))
        return true;
    platform::DeleteFileA(next.c_str());
    return false;
}

Recovery Finished() {
    return Recovery{
        RemoveJournal() ? RecoveryResult::kFinished : RecoveryResult::kUnfinished, {}, {}};
}

Recovery Unfinished() {
    return Recovery{RecoveryResult::kUnfinished, {}, {}};
}

// A journal that fails its checks does nothing: it is kept beside the store for whoever wants
// to look at it, and the store stays as it is.
Recovery SetAside(UniqueHandle& journalFile) {
    journalFile.reset();
    if (!platform::MoveFileExA(
            JournalPath().c_str(), DamagedJournalPath().c_str(),
            platform::MOVEFILE_REPLACE_EXISTING | platform::MOVEFILE_WRITE_THROUGH))
        return Unfinished();
    return Recovery{RecoveryResult::kSetAside, {}, {}};
}

bool IsTakeTemporaryName(const std::string& name) {
    const std::size_t prefix = sizeof kTakePrefix - 1;
    const std::size_t suffix = sizeof kTakeSuffix - 1;
    if (name.size() != prefix + kTakeLetters + suffix ||
        name.compare(0, prefix, kTakePrefix) != 0 ||
        name.compare(prefix + kTakeLetters, suffix, kTakeSuffix) != 0)
        return false;
    for (std::size_t i = prefix; i < prefix + kTakeLetters; ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// A path from a file system's root that stays inside it: absolute, without "." or "..".
bool IsPathInVolume(const std::string& path) {
    if (path.empty() || path.front() != '/')
        return false;
    if (path == "/")
        return true;
    for (std::size_t at = 1; at <= path.size();) {
        const std::size_t end = std::min(path.find('/', at), path.size());
        const std::string part = path.substr(at, end - at);
        if (part.empty() || part == "." || part == "..")
            return false;
        at = end + 1;
    }
    return true;
}

// A UUID as by-uuid names it (a vfat serial "1234-ABCD" too): one name, letters, digits and
// dashes.
bool IsVolumeName(const std::string& name) {
    if (name.empty() || name.size() > 64)
        return false;
    for (const char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-'))
            return false;
    return true;
}

bool NamesNoMedium(const Journal& journal) {
    return journal.volume.empty() && journal.volumePath.empty() && journal.mountPoint.empty() &&
           journal.fsType.empty();
}

// The medium a take recorded: nothing (no mount was found above the folder), or a mount
// point with its type, and with a UUID a path inside that file system. The mount point only
// tells where the medium was: the key's path may lead there through a link, so it need not
// begin with it.
bool MediumHolds(const Journal& journal) {
    if (NamesNoMedium(journal))
        return true;
    if (!IsPathInVolume(journal.mountPoint) || journal.fsType.empty())
        return false;
    return journal.volume.empty()
               ? journal.volumePath.empty()
               : IsVolumeName(journal.volume) && IsPathInVolume(journal.volumePath);
}

// What a take's journal names: a take temporary and KeyFile.txt side by side, and a length
// its store held.
bool TakeNamesHold(const Journal& journal) {
    return journal.length != 0 && journal.length <= kLongestKey &&
           journal.length <= journal.storeSize && journal.discard < kLargestBlock &&
           journal.discard <= journal.storeSize - journal.length &&
           journal.discard <= journal.discardedTotal && journal.pad.empty() &&
           IsTakeTemporaryName(NameOf(journal.temporary)) &&
           NameOf(journal.target) == "KeyFile.txt" &&
           FolderOf(journal.temporary) == FolderOf(journal.target) && MediumHolds(journal) &&
           (!journal.givingBack || !journal.replace);
}

// The journal with its files where the key's medium is mounted now; nothing, with why telling
// so, while that medium is not mounted, the key's folder is not there, or it cannot be looked
// at. A file system without a UUID is known by its path, and by where it was mounted and its
// type: once unmounted, its mount point's folder is on another file system.
std::optional<Journal> WhereTheKeyIsNow(const Journal& journal, Recovery& why) {
    const std::string recorded = FolderOf(journal.temporary);
    why = Recovery{RecoveryResult::kWaitingForMedium, recorded, {}};
    Journal here = journal;
    if (!journal.volume.empty()) {
        const platform::VolumeFolder found =
            platform::LookForFolderOnVolume(journal.volume, journal.volumePath);
        if (found.cannotLook)
            why = Recovery{RecoveryResult::kCannotLook, recorded, found.reason};
        if (found.folder.empty())
            return std::nullopt;
        here.temporary = found.folder + "/" + NameOf(journal.temporary);
        here.target = found.folder + "/" + NameOf(journal.target);
    } else if (!journal.mountPoint.empty()) {
        const platform::VolumeIdentity now = platform::VolumeOf(recorded);
        if (!now.uuid.empty() || now.mountPoint != journal.mountPoint ||
            now.fsType != journal.fsType)
            return std::nullopt;
    }
    const platform::FileGuard folder = platform::GuardOf(FolderOf(here.temporary).c_str());
    if (folder.cannotLook)
        why = Recovery{RecoveryResult::kCannotLook, recorded, folder.reason};
    if (!folder.exists || !IsFolder(FolderOf(here.temporary)))
        return std::nullopt;
    return here;
}

// Whether what stands at path may be left to the take: nothing, or a file that is no other
// name of the store, a pad or the journal; a link only where allowed.
bool MayStandAt(const std::string& path, bool linkAllowed) {
    const platform::FileGuard file = platform::GuardOf(path.c_str());
    if (!file.exists)
        return true;
    if (file.link)
        return linkAllowed;
    if (!file.regular)
        return false;
    for (const std::string& other :
         {KeyStorePath(), FirstPadPath(), SecondPadPath(), JournalPath()})
        if (platform::IsSameFile(path.c_str(), other.c_str()))
            return false;
    return true;
}

// Whether path is no link and names the same file as other.
bool IsSecondNameOf(const std::string& path, const std::string& other) {
    const platform::FileGuard file = platform::GuardOf(path.c_str());
    return file.exists && file.regular && platform::IsSameFile(path.c_str(), other.c_str());
}

// The temporary is no link and no other name of the store, a pad or the journal, and a staged
// one holds the key whole. At the key file's name the same holds for a take that replaces,
// except for a link: the rename replaces the link itself and never writes through it. A take
// that does not replace, or gives its key back, never touches what stands there.
bool TakeFilesHold(const Journal& journal) {
    if (!MayStandAt(journal.temporary, false) ||
        (journal.replace && !journal.givingBack && !KeyFileMayBeReplaced(journal.target)))
        return false;
    const platform::FileGuard temporary = platform::GuardOf(journal.temporary.c_str());
    return !temporary.exists ||
           (journal.staged ? temporary.size == journal.length : temporary.size <= journal.length);
}

// What stands at a take's temporary; nothing when it could not be looked at (an I/O error,
// a folder that may not be searched): only a temporary that is not there was removed.
std::optional<platform::FileGuard> LookAtTemporary(const Journal& journal, Recovery& why) {
    platform::FileGuard temporary = platform::GuardOf(journal.temporary.c_str());
    if (!temporary.cannotLook)
        return temporary;
    why = Recovery{RecoveryResult::kCannotLook, FolderOf(journal.temporary), temporary.reason};
    return std::nullopt;
}

// Cuts a staged take's key, and what it discards, from the store's front, where it is not cut
// yet, resuming a move that had begun or renaming a tail recorded as copied (both handles are
// closed for that), then sets the discarded total. A key file the user removed before it took
// its name (keyStands false) gives its bytes back, unless the move had begun or the key is
// dropped for good.
std::optional<Recovery> CutTakenKey(UniqueHandle& journalFile, const Journal& journal,
                                    UniqueHandle& storeFile, std::uint64_t size, bool keyStands,
                                    bool drop) {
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
    const Latest latest = LatestRecord(journalFile.get(), journal.storeSize - cut, buffer.get());
    if (latest.damaged || (journal.tailCopied && (latest.record || !Exists(tail))))
        return SetAside(journalFile);
    if (!keyStands && !drop && !latest.record) {
        journalFile.reset();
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
        storeFile.reset();
        journalFile.reset();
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
UniqueHandle OpenTakesStore(UniqueHandle& journalFile, const Journal& journal, bool keyStands,
                            std::uint64_t& size, Recovery& why) {
    UniqueHandle storeFile = OpenExclusive(KeyStorePath(), kReadWrite, platform::OPEN_EXISTING);
    if (!storeFile) {
        why = Exists(KeyStorePath()) ? Unfinished() : SetAside(journalFile);
        return storeFile;
    }
    if (!SizeOf(storeFile.get(), size)) {
        why = Unfinished();
        return UniqueHandle();
    }
    const bool cut = size + CutOf(journal) == journal.storeSize;
    const bool holds = journal.givingBack ? GivingBackHolds(journal, size, keyStands)
                                          : size == journal.storeSize || (journal.staged && cut);
    if (!holds) {
        storeFile.reset();
        why = SetAside(journalFile);
    }
    return storeFile;
}

bool CutBack(HANDLE storeFile, std::uint64_t size) {
    return platform::SetFileSizeEx(storeFile, size) && Flush(storeFile);
}

// Appends a staged key that could not take its name to the end of the cut store, then removes
// it. Every step can run again: the store is first cut back to its size without the key.
Recovery GiveBack(const Journal& journal, bool keyStands) {
    const Recovery given{RecoveryResult::kGivenBack, {}, {}};
    if (!keyStands)
        return RemoveJournal() ? given : Unfinished();
    const std::uint64_t cut = journal.storeSize - CutOf(journal);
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
        !platform::SetFileSizeEx(storeFile.get(), cut + journal.length) || !Flush(storeFile.get()))
        return Unfinished();
    key.reset();
    if (!platform::DeleteFileA(journal.temporary.c_str()) ||
        !platform::FlushFolderOfFile(journal.temporary.c_str()))
        return Unfinished();
    return RemoveJournal() ? given : Unfinished();
}

Recovery RecoverTake(UniqueHandle& journalFile, const Journal& recorded) {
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
    UniqueHandle storeFile = OpenTakesStore(journalFile, journal, staged, size, why);
    if (!storeFile)
        return why;
    if (journal.givingBack) {
        storeFile.reset();
        journalFile.reset();
        return GiveBack(journal, staged);
    }
    if (!journal.staged) {
        // The key file may be incomplete; the store was not touched. Its removal is on the
        // disk before the journal's, which lives in another folder.
        storeFile.reset();
        journalFile.reset();
        platform::DeleteFileA(journal.temporary.c_str());
        return Exists(journal.temporary) || !platform::FlushFolderOfFile(journal.temporary.c_str())
                   ? Unfinished()
                   : Finished();
    }
    if (const std::optional<Recovery> stopped =
            CutTakenKey(journalFile, journal, storeFile, size, staged, false))
        return *stopped;
    storeFile.reset();
    journalFile.reset();
    const DWORD replace = journal.replace ? platform::MOVEFILE_REPLACE_EXISTING : 0;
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
Recovery DiscardTake(UniqueHandle& journalFile, const Journal& journal) {
    if (!TakeNamesHold(journal))
        return SetAside(journalFile);
    Recovery why;
    std::uint64_t size = 0;
    UniqueHandle storeFile = OpenTakesStore(journalFile, journal, true, size, why);
    if (!storeFile)
        return why;
    if (journal.givingBack) {
        if (!CutBack(storeFile.get(), journal.storeSize - CutOf(journal)))
            return Unfinished();
    } else if (journal.staged) {
        if (const std::optional<Recovery> stopped =
                CutTakenKey(journalFile, journal, storeFile, size, false, true))
            return *stopped;
    }
    storeFile.reset();
    journalFile.reset();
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

// Before the mark the pad is untouched and the store may hold any part of the append (a power
// cut may have kept its new size and lost its data): the append is undone. From the mark on,
// the store holds the pad's bytes on the disk: the pad is emptied, unless it was already
// (then its emptiness is made durable) or a producer has added to it since (then the append is
// undone and the pad keeps everything).
Recovery RecoverFill(UniqueHandle& journalFile, const Journal& journal) {
    if (journal.length < kStoreMinimum || journal.length > ~journal.storeSize ||
        journal.discard != 0 || !journal.temporary.empty() || !journal.target.empty() ||
        !NamesNoMedium(journal) ||
        (journal.pad != FirstPadPath() && journal.pad != SecondPadPath()))
        return SetAside(journalFile);
    UniqueHandle storeFile = OpenExclusive(KeyStorePath(), kReadWrite, platform::OPEN_EXISTING);
    UniqueHandle pad = OpenExclusive(journal.pad, kReadWrite, platform::OPEN_EXISTING);
    if (!storeFile && !Exists(KeyStorePath())) {
        // A fill that made the store, cut by a power cut that kept the journal's name and
        // lost the store's: before the mark nothing was taken from the pad.
        if (journal.storeSize != 0 || journal.flushed)
            return SetAside(journalFile);
        journalFile.reset();
        return Finished();
    }
    if (storeFile && !pad && !Exists(journal.pad)) {
        // A pad removed after the mark: its bytes are in the store.
        std::uint64_t size = 0;
        if (!journal.flushed || !SizeOf(storeFile.get(), size) ||
            size != journal.storeSize + journal.length)
            return SetAside(journalFile);
        journalFile.reset();
        return Finished();
    }
    if (!storeFile || !pad)
        return Unfinished();
    std::uint64_t size = 0;
    std::uint64_t padSize = 0;
    const KeyBlock buffer = CopyBuffer();
    if (!SizeOf(storeFile.get(), size) || !SizeOf(pad.get(), padSize) || !buffer)
        return Unfinished();
    const std::uint64_t full = journal.storeSize + journal.length;
    if (!journal.flushed) {
        if (size < journal.storeSize || size > full || padSize < journal.length)
            return SetAside(journalFile);
        journalFile.reset();
        return size == journal.storeSize || CutBack(storeFile.get(), journal.storeSize)
                   ? Finished()
                   : Unfinished();
    }
    if (size != full)
        return SetAside(journalFile);
    journalFile.reset();
    // The mark is on the disk before the pad is touched (its rename may have failed to be
    // flushed): without it, a power cut would bring back the journal that undoes the append.
    if (!platform::FlushFolderOfFile(JournalPath().c_str()))
        return Unfinished();
    if (padSize < journal.length ||
        !SameBytes(pad.get(), 0, storeFile.get(), journal.storeSize, journal.length, buffer.get()))
        return Flush(pad.get()) ? Finished() : Unfinished();
    const bool done = padSize == journal.length
                          ? platform::SetFileSizeEx(pad.get(), 0) && Flush(pad.get())
                          : CutBack(storeFile.get(), journal.storeSize);
    return done ? Finished() : Unfinished();
}

// The journal's text as it stands, or nothing when it cannot be read.
std::optional<std::string> ReadText(HANDLE file) {
    std::string text(kHeaderSize, '\0');
    DWORD got = 0;
    if (!platform::ReadFileAt(file, 0, text.data(), static_cast<DWORD>(text.size()), &got))
        return std::nullopt;
    text.resize(got);
    return text.substr(0, text.find('\0'));
}

// Rewrites the journal with one more step recorded in it.
template <typename Mark>
bool MarkJournal(Mark mark) {
    UniqueHandle file =
        OpenExclusive(JournalPath(), platform::GENERIC_READ, platform::OPEN_EXISTING);
    const std::optional<std::string> text = file ? ReadText(file.get()) : std::nullopt;
    std::optional<Journal> journal = text ? Parse(*text) : std::nullopt;
    file.reset();
    if (!journal)
        return false;
    mark(*journal);
    return WriteJournal(*journal);
}

bool MarkTailCopied() {
    return MarkJournal([](Journal& journal) { journal.tailCopied = true; });
}

// The journal, open in file, once it passed the checks of its folder, owner and text; or
// nothing, with why telling what to answer (no journal, one set aside, or one not readable).
std::optional<Journal> LoadJournal(UniqueHandle& file, Recovery& why) {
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
    file = OpenExclusive(path, kReadWrite, platform::OPEN_EXISTING);
    const std::optional<std::string> text = file ? ReadText(file.get()) : std::nullopt;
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

std::string TailPath() {
    return KeyStoreFolder() + "/keyblock.tail";
}

std::uint64_t DiscardedTotal() {
    UniqueHandle file =
        OpenExclusive(DiscardedTotalPath(), platform::GENERIC_READ, platform::OPEN_EXISTING);
    char text[24] = {};
    DWORD got = 0;
    if (!file || !platform::ReadFileAt(file.get(), 0, text, sizeof text - 1, &got))
        return 0;
    std::uint64_t total = 0;
    for (DWORD i = 0; i < got && i < 19 && text[i] >= '0' && text[i] <= '9'; ++i)
        total = total * 10 + static_cast<std::uint64_t>(text[i] - '0');
    return total;
}

std::uint64_t DiscardFor(HANDLE storeFile, std::uint64_t size, std::uint64_t length) {
    DWORD block = 0;
    if (size <= platform::RoundedCutAbove(kRoundedCutAbove) ||
        !platform::CollapseBlockOf(storeFile, &block) || block == 0 || block > kLargestBlock)
        return 0;
    const std::uint64_t rest = length % block;
    return rest == 0 ? 0 : std::min<std::uint64_t>(block - rest, size - length);
}

std::string DamagedJournalPath() {
    return JournalPath() + ".damaged";
}

// Anyone who may write the store's folder could plant a journal with a right checksum: the
// journal steers the store only from a folder that no other account may write.
bool StoreFolderIsPrivate() {
    return FolderIsPrivate(platform::GuardOf(KeyStoreFolder().c_str()));
}

std::string SetAsideJournal() {
    const std::string path = DamagedJournalPath();
    return Exists(path) ? path : std::string();
}

// Written whole under another name, flushed, then renamed into place with its folder flushed:
// whatever stops it, the journal is the old one or the new one, never a part.
bool WriteJournal(const Journal& journal, std::string* tooLong) {
    const std::string text = Serialise(journal);
    // The move's records begin at kHeaderSize: the text cannot grow past it.
    if (text.size() > kHeaderSize) {
        if (tooLong != nullptr)
            *tooLong = kJournalTooLongReason;
        return false;
    }
    if (!StoreFolderIsPrivate())
        return false;
    const std::string path = NewJournalPath();
    platform::DeleteFileA(path.c_str());
    UniqueHandle file = OpenExclusive(path, kReadWrite, platform::CREATE_NEW);
    if (!file)
        return false;
    const bool written =
        WriteAt(file.get(), 0, text.data(), static_cast<DWORD>(text.size())) && Flush(file.get());
    file.reset();
    if (written && platform::MoveFileExA(
                       path.c_str(), JournalPath().c_str(),
                       platform::MOVEFILE_REPLACE_EXISTING | platform::MOVEFILE_WRITE_THROUGH))
        return true;
    platform::DeleteFileA(path.c_str());
    return false;
}

void RecordMediumOf(Journal& journal) {
    const platform::VolumeIdentity medium = platform::VolumeOf(FolderOf(journal.target));
    journal.volume = medium.uuid;
    journal.volumePath = medium.uuid.empty() ? std::string() : medium.pathInVolume;
    journal.mountPoint = medium.mountPoint;
    journal.fsType = medium.mountPoint.empty() ? std::string() : medium.fsType;
}

bool MarkStaged() {
    return MarkJournal([](Journal& journal) { journal.staged = true; });
}

bool MarkFlushed() {
    return MarkJournal([](Journal& journal) { journal.flushed = true; });
}

bool MarkGivingBack() {
    return MarkJournal([](Journal& journal) { journal.givingBack = true; });
}

bool RemoveJournal() {
    const std::string path = JournalPath();
    if (!platform::DeleteFileA(path.c_str()) && Exists(path))
        return false;
    platform::FlushFolderOfFile(path.c_str());
    return true;
}

bool KeyFileMayBeReplaced(const std::string& path) {
    return MayStandAt(path, true);
}

Recovery Recover() {
    UniqueHandle file;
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
    UniqueHandle file;
    Recovery why;
    const std::optional<Journal> journal = LoadJournal(file, why);
    if (!journal || journal->kind != Journal::Kind::kTake)
        return journal ? Unfinished() : why;
    return DiscardTake(file, *journal);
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
