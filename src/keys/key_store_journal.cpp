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

}  // namespace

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

bool Exists(const std::string& path) {
    return platform::GetFileAttributesA(path.c_str()) != platform::INVALID_FILE_ATTRIBUTES;
}

std::string NewJournalPath() {
    return JournalPath() + ".new";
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

bool MarkTailCopied() {
    return MarkJournal([](Journal& journal) { journal.tailCopied = true; });
}

}  // namespace tandrix::store::journal_internal

namespace tandrix::store {

using namespace journal_internal;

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

std::string DamagedJournalPath() {
    return JournalPath() + ".damaged";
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

}  // namespace tandrix::store
