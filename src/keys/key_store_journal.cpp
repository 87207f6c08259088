// The journal's writing and its marks, its paths, and the file calls its parts share.

#include "keys/key_store_journal.h"

#include "keys/key_store.h"
#include "keys/key_store_journal_internal.h"
#include "platform/file_ranges.h"
#include "platform/files.h"
#include "platform/volume_identity.h"

namespace tandrix::store::journal_internal {

namespace {

// Rewrites the journal with one more step recorded in it.
template <typename Mark>
bool MarkJournal(Mark mark) {
    // False when the journal is absent, unreadable or does not parse, and also when WriteJournal
    // refuses the new text; the step then does not count as recorded.
    File file = OpenExclusive(JournalPath(), FileAccess::kRead, FileDisposition::kOpenExisting);
    const std::optional<std::string> text = file ? ReadText(file) : std::nullopt;
    std::optional<Journal> journal = text ? Parse(*text) : std::nullopt;
    // Closed before WriteJournal renames the new journal over this same path: the handle was
    // opened for exclusive use.
    file.Close();
    if (!journal)
        return false;
    mark(*journal);
    return WriteJournal(*journal);
}

}  // namespace

bool ReadAt(File& file, std::uint64_t at, void* into, std::size_t count) {
    const platform::Transfer read = file.ReadAt(at, platform::BytesOf(into, count));
    // A short read, as at the end of the file, counts as a failure, so on true the whole buffer is
    // filled.
    return read.ok() && read.bytes == count;
}

bool WriteAt(File& file, std::uint64_t at, const void* bytes, std::size_t count) {
    return file.WriteAt(at, platform::BytesOf(bytes, count)).ok();
}

bool Flush(File& file) {
    return file.Flush().ok();
}

bool Exists(const std::string& path) {
    return platform::GetFileAttributesA(path.c_str()) != platform::INVALID_FILE_ATTRIBUTES;
}

std::string NewJournalPath() {
    return JournalPath() + ".new";
}

// The journal's text as it stands, or nothing when it cannot be read.
std::optional<std::string> ReadText(File& file) {
    // The text may take up to kHeaderSize bytes; what follows belongs to the move's records and is
    // not read here.
    std::string text(kHeaderSize, '\0');
    const platform::Transfer read = file.ReadAt(0, platform::BytesOf(text.data(), text.size()));
    if (!read.ok())
        return std::nullopt;
    text.resize(read.bytes);
    // The text ends at its first NUL. When there is none, find gives npos and substr keeps all
    // that was read, so a text that fills the header exactly still comes back whole.
    return text.substr(0, text.find('\0'));
}

bool MarkTailCopied() {
    return MarkJournal([](Journal& journal) { journal.tailCopied = true; });
}

}  // namespace tandrix::store::journal_internal

namespace tandrix::store {

using namespace journal_internal;

bool SizeOf(const File& file, std::uint64_t& size) {
    const platform::Result<std::uint64_t> measured = file.Size();
    // Assigned even when measuring failed: size means something only when the answer is true.
    size = measured.value;
    return measured.ok();
}

File OpenExclusive(const std::string& path, FileAccess access, FileDisposition disposition) {
    return File::Open(path, access, platform::FileSharing::kExclusive, disposition,
                      platform::NewFileMode::kOwnerOnly)
        .file;
}

std::string FolderOf(const std::string& path) {
    // "/a/b.txt" gives "/a", "/b.txt" gives "/" and "b.txt" gives ".".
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

std::string DamagedJournalPath() {
    return JournalPath() + ".damaged";
}

// Moves nothing itself: it only looks whether a damaged journal stands, and answers its path or an
// empty string.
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
        // Set for this failure alone, so a caller such as AppendPad can tell a text that is too
        // long from a system error by a string that is not empty.
        if (tooLong != nullptr)
            *tooLong = kJournalTooLongReason;
        return false;
    }
    // The marks pass through here as well, so a folder that others may write stops a running
    // operation's next mark too.
    if (!StoreFolderIsPrivate())
        return false;
    const std::string path = NewJournalPath();
    // A crash may have left this file behind, and kCreateNew would then fail.
    platform::DeleteFileA(path.c_str());
    File file = OpenExclusive(path, kReadWrite, FileDisposition::kCreateNew);
    if (!file)
        return false;
    const bool written = WriteAt(file, 0, text.data(), text.size()) && Flush(file);
    file.Close();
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
    // A path within the volume is kept only beside the uuid that identifies the volume, and
    // likewise the file system's type only beside a mount point.
    journal.volumePath = medium.uuid.empty() ? std::string() : medium.pathInVolume;
    journal.mountPoint = medium.mountPoint;
    journal.fsType = medium.mountPoint.empty() ? std::string() : medium.fsType;
}

bool MarkStaged() {
    return MarkJournal([](Journal& journal) { journal.staged = true; });
}

// AppendPad calls this after flushing the store and before emptying the pad. On false it leaves
// the pad alone and lets the recovery decide.
bool MarkFlushed() {
    return MarkJournal([](Journal& journal) { journal.flushed = true; });
}

bool MarkGivingBack() {
    return MarkJournal([](Journal& journal) { journal.givingBack = true; });
}

bool RemoveJournal() {
    const std::string path = JournalPath();
    // A journal that is already gone counts as removed; only one that still stands after the
    // failed delete gives false.
    if (!platform::DeleteFileA(path.c_str()) && Exists(path))
        return false;
    platform::FlushFolderOfFile(path.c_str());
    return true;
}

}  // namespace tandrix::store
