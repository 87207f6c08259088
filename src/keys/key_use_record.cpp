/*
 * Keeps a file of fixed-size entries that tie a key's fingerprint to the content hashes of each
 * use, and judges from it whether a job would use a key again for other content. LookUpKeyUse
 * opens the record under its lock and copies out the key's entries and the secrets; JudgeKeyUse
 * then hashes the input with those secrets and compares. Fingerprints and hashes match only under
 * the same secrets, so the lookup carries them from one half to the other. The entries in memory
 * change only after the file has been written.
 */
#include "keys/key_use_record.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>

#include "platform/file.h"
#include "platform/files.h"
#include "platform/secret_memory.h"
#include "platform/state_file.h"
#include "platform/user_folders.h"

namespace tandrix {
namespace {

namespace state = platform::state_file;

// The array has one place more than the header for the string's closing zero, which is neither
// written nor compared.
constexpr char kHeader[kKeyUseHeaderSize + 1] = "TANDRIX-KEYUSE1\n";
// The check covers 56 bytes, three digests of 16 and the time of 8; the last 8 bytes hold the
// check itself.
constexpr std::size_t kCheckedBytes = kKeyUseEntrySize - 8;
constexpr std::uint32_t kHashPiece = 1 << 20;

// Least significant byte first on any processor, so 0x0102 is stored as 02 01 and six zeros.
void PutNumber(std::uint64_t value, std::uint8_t* at) {
    for (int i = 0; i < 8; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint64_t GetNumber(const std::uint8_t* at) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | at[i];
    return value;
}

std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The secrets beside the record, made at random the first time.
bool LoadSecrets(const std::string& path, KeyUseSecrets& secrets) {
    constexpr std::size_t kSize = sizeof secrets.fingerprintKey + sizeof secrets.contentSecret;
    std::vector<std::uint8_t> bytes;
    state::Read read = state::ReadWhole(path, bytes);
    // Only a missing file leads to new secrets. One that is unreadable or of the wrong size fails
    // instead, since with other secrets no entry already recorded would match again.
    if (read == state::Read::kMissing) {
        bytes.resize(kSize);
        // The secrets must be on disk before they are used, or the next run could not match what
        // this one records.
        if (!platform::RandomBytes(bytes) || !state::CreateFlushed(path, bytes))
            return false;
        read = state::Read::kOk;
    }
    const bool ok = read == state::Read::kOk && bytes.size() == kSize;
    if (ok) {
        std::memcpy(secrets.fingerprintKey.data(), bytes.data(), secrets.fingerprintKey.size());
        std::memcpy(secrets.contentSecret.data(), bytes.data() + secrets.fingerprintKey.size(),
                    secrets.contentSecret.size());
    }
    platform::SecureZeroMemory(bytes.data(), bytes.size());
    return ok;
}

// A name beside the record for a damaged one, which keeps the earlier damaged ones.
std::string SetAsideName(const std::string& recordPath) {
    const std::string stem = recordPath + ".damaged-" + std::to_string(Now());
    std::string name = stem;
    // Names count seconds, so a second damaged record within second 1000 gets ".damaged-1000-1",
    // the next "-2".
    for (int n = 1; platform::GetFileAttributesA(name.c_str()) != platform::INVALID_FILE_ATTRIBUTES;
         ++n)
        name = stem + "-" + std::to_string(n);
    return name;
}

platform::File OpenSharedForReading(const char* path) {
    return platform::File::OpenToRead(path != nullptr ? path : "", platform::FileSharing::kRead)
        .file;
}

}  // namespace

std::vector<std::uint8_t> KeyUseRecordHeader() {
    return std::vector<std::uint8_t>(kHeader, kHeader + kKeyUseHeaderSize);
}

void AppendKeyUseEntry(const KeyUseEntry& entry, std::vector<std::uint8_t>& bytes) {
    // The layout is key at 0, input at 16, output at 32, time at 48 and check at 56.
    // ParseKeyUseRecord reads the same offsets, so the two must change together.
    std::uint8_t raw[kKeyUseEntrySize];
    std::memcpy(raw, entry.key.data(), 16);
    std::memcpy(raw + 16, entry.input.data(), 16);
    std::memcpy(raw + 32, entry.output.data(), 16);
    PutNumber(static_cast<std::uint64_t>(entry.time), raw + 48);
    // Comes last because it is computed over the bytes placed above.
    PutNumber(platform::EntryCheck(std::span(raw, kCheckedBytes)), raw + kCheckedBytes);
    bytes.insert(bytes.end(), raw, raw + kKeyUseEntrySize);
}

std::optional<std::vector<KeyUseEntry>> ParseKeyUseRecord(std::span<const std::uint8_t> bytes) {
    std::vector<KeyUseEntry> entries;
    if (bytes.empty())
        return entries;
    // The size is tested first, so the comparison stays within the bytes and the subtraction
    // cannot wrap. 144 bytes are a header and two entries; 150 leave 6 over and are refused.
    if (bytes.size() < kKeyUseHeaderSize ||
        std::memcmp(bytes.data(), kHeader, kKeyUseHeaderSize) != 0 ||
        (bytes.size() - kKeyUseHeaderSize) % kKeyUseEntrySize != 0)
        return std::nullopt;
    entries.reserve((bytes.size() - kKeyUseHeaderSize) / kKeyUseEntrySize);
    for (std::size_t at = kKeyUseHeaderSize; at < bytes.size(); at += kKeyUseEntrySize) {
        const std::uint8_t* raw = bytes.data() + at;
        // One bad entry refuses the whole record, including the entries before it.
        if (platform::EntryCheck(std::span(raw, kCheckedBytes)) != GetNumber(raw + kCheckedBytes))
            return std::nullopt;
        KeyUseEntry& entry = entries.emplace_back();
        std::memcpy(entry.key.data(), raw, 16);
        std::memcpy(entry.input.data(), raw + 16, 16);
        std::memcpy(entry.output.data(), raw + 32, 16);
        entry.time = static_cast<std::int64_t>(GetNumber(raw + 48));
    }
    return entries;
}

std::string KeyUseFolder() {
    const std::string home = platform::user_folders::StateHome();
    // Without this test an empty home would give "/tandrix" at the root; an empty folder makes the
    // record unusable instead.
    return home.empty() ? std::string() : home + "/tandrix";
}

struct KeyUseRecord::Lock {
    explicit Lock(const std::string& path) : held(path) {}
    state::FolderLock held;
};

// Each early return leaves usable_ false, which makes Append and Forget refuse. The lock comes
// before the secrets, so that two jobs starting together do not each make their own.
KeyUseRecord::KeyUseRecord(const std::string& folder) {
    if (folder.empty() || !platform::user_folders::CreateFolders(folder))
        return;
    lock_ = std::make_unique<Lock>(folder + "/lock");
    if (!lock_->held.Held() || !LoadSecrets(folder + "/secrets", secrets_))
        return;
    recordPath_ = folder + "/key-uses";
    std::vector<std::uint8_t> bytes;
    const state::Read read = state::ReadWhole(recordPath_, bytes);
    std::optional<std::vector<KeyUseEntry>> parsed;
    if (read == state::Read::kOk)
        parsed = ParseKeyUseRecord(bytes);
    // An empty file parses as a good record but has no header yet, so the first Append must still
    // write one.
    headerMissing_ = read == state::Read::kMissing || (parsed && bytes.empty());
    if (read == state::Read::kMissing || parsed) {
        entries_ = parsed ? std::move(*parsed) : std::vector<KeyUseEntry>();
    } else {
        // A record that cannot be read or is damaged never blocks a job: it is kept for a
        // look and a new one starts.
        const std::string aside = SetAsideName(recordPath_);
        // If the damaged file cannot be moved the record stays unusable, since entries appended to
        // it would be refused with it at the next opening.
        if (!state::MoveAside(recordPath_, aside))
            return;
        setAside_ = aside;
        headerMissing_ = true;
    }
    usable_ = true;
}

KeyUseRecord::~KeyUseRecord() {
    platform::SecureZeroMemory(&secrets_, sizeof secrets_);
}

std::size_t KeyUseRecord::KeyCount() const {
    std::set<Digest128> keys;
    for (const KeyUseEntry& entry : entries_) keys.insert(entry.key);
    return keys.size();
}

bool KeyUseRecord::Append(const KeyUseEntry& entry) {
    if (!usable_)
        return false;
    std::vector<std::uint8_t> bytes;
    // The header goes out in the same write as the first entry, 16 + 64 = 80 bytes.
    if (headerMissing_)
        bytes = KeyUseRecordHeader();
    KeyUseEntry stamped = entry;
    if (stamped.time == 0)
        stamped.time = Now();
    AppendKeyUseEntry(stamped, bytes);
    if (!state::AppendFlushed(recordPath_, bytes))
        return false;
    headerMissing_ = false;
    entries_.push_back(stamped);
    return true;
}

std::optional<std::size_t> KeyUseRecord::Forget(const Digest128& key) {
    if (!usable_)
        return std::nullopt;
    std::vector<KeyUseEntry> kept;
    // The file is rebuilt whole from the entries kept, in their old order. When none is left it is
    // the header alone, which parses as an empty record.
    std::vector<std::uint8_t> bytes = KeyUseRecordHeader();
    for (const KeyUseEntry& entry : entries_) {
        if (entry.key == key)
            continue;
        kept.push_back(entry);
        AppendKeyUseEntry(entry, bytes);
    }
    const std::size_t removed = entries_.size() - kept.size();
    if (removed > 0) {
        // On failure entries_ still holds the key's entries.
        if (!state::ReplaceFlushed(recordPath_, bytes))
            return std::nullopt;
        headerMissing_ = false;
    }
    entries_ = std::move(kept);
    return removed;
}

// Keys that share their first 65536 bytes get the same fingerprint; a shorter key counts whole.
Digest128 FingerprintKey(const KeyUseSecrets& secrets, std::span<const std::uint8_t> start) {
    return platform::KeyedFingerprint(
        secrets.fingerprintKey,
        start.first(std::min<std::size_t>(start.size(), kKeyFingerprintBytes)));
}

std::optional<Digest128> FingerprintKeyFile(const KeyUseSecrets& secrets, const char* path) {
    platform::File file = OpenSharedForReading(path);
    if (!file)
        return std::nullopt;
    std::vector<std::uint8_t> start(kKeyFingerprintBytes);
    std::optional<Digest128> result;
    const platform::Transfer read = file.Read(platform::BytesOf(start.data(), start.size()));
    // An empty key file gives no fingerprint, as otherwise all empty files would pass for one key.
    if (read.ok() && read.bytes > 0)
        result = FingerprintKey(secrets, std::span(start).first(read.bytes));
    platform::SecureZeroMemory(start.data(), start.size());
    return result;
}

std::optional<Digest128> HashFileContent(const KeyUseSecrets& secrets, const char* path,
                                         const HashProgress& progress) {
    platform::File file = OpenSharedForReading(path);
    if (!file)
        return std::nullopt;
    const std::uint64_t total = file.Size().value;
    platform::ContentHasher hasher(secrets.contentSecret);
    std::vector<std::uint8_t> piece(kHashPiece);
    std::uint64_t done = 0;
    for (;;) {
        const platform::Transfer read = file.Read(platform::BytesOf(piece.data(), piece.size()));
        // A read that fails midway gives no hash, rather than the hash of a part.
        if (!read.ok())
            return std::nullopt;
        if (read.bytes == 0)
            break;
        hasher.Update(piece.data(), read.bytes);
        done += read.bytes;
        // An unknown or zero size reports nothing, which also avoids dividing by zero. The cap
        // holds when the file grows meanwhile: 150 bytes read of 100 report 100.
        if (progress && total > 0)
            progress(static_cast<std::int32_t>(std::min<std::uint64_t>(done * 100 / total, 100)));
    }
    return hasher.Digest();
}

KeyUseLookup LookUpKeyUse(const JobState& job, const std::string& folder) {
    KeyUseLookup lookup;
    // A key string is a password by nature, and opening a container is never refused.
    if (!job.key.ReadsFile() || (job.encrypting == 0 && job.containerMode == 1))
        return lookup;
    // The lock is held for the lookup alone: hashing a large input under it would hold up
    // every other job.
    const KeyUseRecord record(folder);
    // Copied before the test below, so the caller learns of a damaged record even when the lookup
    // ends there.
    lookup.check.setAside = record.SetAsidePath();
    if (!record.Usable())
        return lookup;
    const std::optional<Digest128> fingerprint =
        FingerprintKeyFile(record.Secrets(), job.key.spec.c_str());
    if (!fingerprint)
        return lookup;
    // Copied because the record wipes its own secrets when this function returns.
    lookup.secrets = record.Secrets();
    // Stands only if no entry matches; otherwise JudgeKeyUse replaces it.
    lookup.check.verdict = KeyUseVerdict::kNewKey;
    for (const KeyUseEntry& entry : record.Entries())
        if (entry.key == *fingerprint)
            lookup.uses.push_back(entry);
    return lookup;
}

KeyUseCheck JudgeKeyUse(const KeyUseLookup& lookup, const char* inputPath,
                        const HashProgress& progress) {
    KeyUseCheck check = lookup.check;
    if (!lookup.NeedsInputHash())
        return check;
    const std::optional<Digest128> content = HashFileContent(lookup.secrets, inputPath, progress);
    // An input that cannot be read is the job's to report: it fails before it writes.
    if (!content) {
        check.verdict = KeyUseVerdict::kNotChecked;
        return check;
    }
    const bool same =
        content && std::any_of(lookup.uses.begin(), lookup.uses.end(), [&](const KeyUseEntry& use) {
            // A match with an earlier output counts too, so a file this key produced is not taken
            // for another one.
            return use.input == *content || use.output == *content;
        });
    check.verdict = same ? KeyUseVerdict::kSameContent : KeyUseVerdict::kAnotherFile;
    for (const KeyUseEntry& use : lookup.uses) check.lastUse = std::max(check.lastUse, use.time);
    return check;
}

KeyUseCheck CheckKeyUse(const JobState& job, const HashProgress& progress,
                        const std::string& folder) {
    KeyUseLookup lookup = LookUpKeyUse(job, folder);
    const KeyUseCheck check = JudgeKeyUse(lookup, job.inputPath.c_str(), progress);
    // Wiped only after judging, which hashes the input with them.
    platform::SecureZeroMemory(&lookup.secrets, sizeof lookup.secrets);
    return check;
}

}  // namespace tandrix
