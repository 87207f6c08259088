// The checks a journal must pass before it is followed: its place, the names it records, the
// medium of a take's key file and the files that stand there now.

#include "keys/key_store.h"
#include "keys/key_store_journal_internal.h"
#include "platform/files.h"
#include "platform/volume_identity.h"

namespace tandrix::store::journal_internal {

namespace {

// No key is longer than the key size rule gives for the largest input.
constexpr std::uint64_t kLongestKey = 1ull << 31;

constexpr char kTakePrefix[] = ".tandrix-take-";

constexpr char kTakeSuffix[] = ".tmp";

// The letters of MakeTemporaryName.
constexpr std::size_t kTakeLetters = 10;

bool IsFolder(const std::string& path) {
    const auto attributes = platform::GetFileAttributesA(path.c_str());
    return attributes != platform::INVALID_FILE_ATTRIBUTES &&
           (attributes & platform::FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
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

}  // namespace

bool JournalIsPrivate(const platform::FileGuard& journal) {
    return journal.regular && !journal.link && journal.ownedByUser && !journal.othersMayWrite;
}

bool FolderIsPrivate(const platform::FileGuard& folder) {
    return folder.exists && folder.folder && !folder.link &&
           (folder.ownedByUser || folder.ownedBySystem) && !folder.othersMayWrite;
}

bool NamesNoMedium(const Journal& journal) {
    return journal.volume.empty() && journal.volumePath.empty() && journal.mountPoint.empty() &&
           journal.fsType.empty();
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

}  // namespace tandrix::store::journal_internal

namespace tandrix::store {

using namespace journal_internal;

// Anyone who may write the store's folder could plant a journal with a right checksum: the
// journal steers the store only from a folder that no other account may write.
bool StoreFolderIsPrivate() {
    return FolderIsPrivate(platform::GuardOf(KeyStoreFolder().c_str()));
}

bool KeyFileMayBeReplaced(const std::string& path) {
    return MayStandAt(path, true);
}

}  // namespace tandrix::store
