// The key-use record: which contents each key file has sealed, so that a one-time key is not
// used for a second, different file. A key is known by a keyed fingerprint of its first bytes
// and each content by a keyed hash of the whole file; the record holds no name, path or key
// byte. It lives in the user's state folder, private to the user, with its secrets beside it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/job_state.h"
#include "core/key_selection.h"
#include "platform/content_hash.h"

namespace tandrix {

using platform::Digest128;

// The key's bytes that make its fingerprint: its start, whatever length a job uses of it.
inline constexpr std::uint32_t kKeyFingerprintBytes = 64 * 1024;

struct KeyUseSecrets {
    std::array<std::uint8_t, platform::kFingerprintKeySize> fingerprintKey{};
    std::array<std::uint8_t, platform::kContentSecretSize> contentSecret{};
};

// One job's use of a key: the key, the input's and the output's contents, and when (seconds
// since 1970).
struct KeyUseEntry {
    Digest128 key{};
    Digest128 input{};
    Digest128 output{};
    std::int64_t time = 0;
};

// The record's file: a header, then one fixed-size entry per use.
inline constexpr std::size_t kKeyUseHeaderSize = 16;
inline constexpr std::size_t kKeyUseEntrySize = 64;
std::vector<std::uint8_t> KeyUseRecordHeader();
void AppendKeyUseEntry(const KeyUseEntry& entry, std::vector<std::uint8_t>& bytes);
// The entries of a record file's bytes; none when they are damaged (a wrong header, a cut
// entry, an entry whose check fails). An empty file is a record without entries.
std::optional<std::vector<KeyUseEntry>> ParseKeyUseRecord(std::span<const std::uint8_t> bytes);

// The record's folder, $XDG_STATE_HOME/tandrix (~/.local/state/tandrix); empty without a home.
std::string KeyUseFolder();

// The record, opened under the folder's lock, which it holds until destroyed: its secrets
// (made on first use), its entries, and the path a damaged record was set aside to.
class KeyUseRecord {
  public:
    // Opens the record in folder; Usable() is false when the folder, its lock, its secrets or
    // the record cannot be had.
    explicit KeyUseRecord(const std::string& folder = KeyUseFolder());
    ~KeyUseRecord();
    KeyUseRecord(const KeyUseRecord&) = delete;
    KeyUseRecord& operator=(const KeyUseRecord&) = delete;

    bool Usable() const { return usable_; }
    const std::string& RecordPath() const { return recordPath_; }
    // Where a record that could not be read or was damaged went; empty when none was.
    const std::string& SetAsidePath() const { return setAside_; }
    const KeyUseSecrets& Secrets() const { return secrets_; }
    const std::vector<KeyUseEntry>& Entries() const { return entries_; }
    std::size_t KeyCount() const;

    // Adds the entry (stamped now when its time is 0), flushed to the disk before it answers.
    bool Append(const KeyUseEntry& entry);
    // Removes every entry of the key; answers how many there were, or none when the record
    // could not be written.
    std::optional<std::size_t> Forget(const Digest128& key);

  private:
    struct Lock;
    std::unique_ptr<Lock> lock_;
    bool usable_ = false;
    // No record file yet, or an empty one: the next entry comes after the header.
    bool headerMissing_ = true;
    std::string recordPath_;
    std::string setAside_;
    KeyUseSecrets secrets_;
    std::vector<KeyUseEntry> entries_;
};

// The fingerprint of a key from its first bytes (at most kKeyFingerprintBytes).
Digest128 FingerprintKey(const KeyUseSecrets& secrets, std::span<const std::uint8_t> start);
// The fingerprint of the key file at path; none when it cannot be read.
std::optional<Digest128> FingerprintKeyFile(const KeyUseSecrets& secrets, const char* path);

// Reports hashing progress from 0 to 100.
using HashProgress = std::function<void(std::int32_t percent)>;
// The content hash of the whole file at path; none when it cannot be read.
std::optional<Digest128> HashFileContent(const KeyUseSecrets& secrets, const char* path,
                                         const HashProgress& progress = {});

enum class KeyUseVerdict {
    kNotChecked,  // a key string, opening a container, or no record to be had
    kNewKey,
    kSameContent,
    kAnotherFile,
};

struct KeyUseCheck {
    KeyUseVerdict verdict = KeyUseVerdict::kNotChecked;
    // The latest use of the key, for kAnotherFile.
    std::int64_t lastUse = 0;
    // Where a damaged record was set aside; empty when none was.
    std::string setAside;
};

// The first half of the check, under the record's lock: the key's earlier uses. Enough to
// judge unless the key was used before (NeedsInputHash), when the input must be hashed.
struct KeyUseLookup {
    KeyUseCheck check;
    KeyUseSecrets secrets;
    std::vector<KeyUseEntry> uses;
    bool NeedsInputHash() const { return !uses.empty(); }
};
KeyUseLookup LookUpKeyUse(const JobState& job, const std::string& folder = KeyUseFolder());
// The second half, outside the lock: the input at inputPath hashed (reporting through
// progress) and matched with the key's uses.
KeyUseCheck JudgeKeyUse(const KeyUseLookup& lookup, const char* inputPath,
                        const HashProgress& progress = {});

// Whether the job that job describes (its key included) would seal a different file with a key
// already used: both halves at once.
KeyUseCheck CheckKeyUse(const JobState& job, const HashProgress& progress = {},
                        const std::string& folder = KeyUseFolder());

// Whether the job must be asked about (or refused) for a key already used.
inline bool IsKeyReuse(const KeyUseCheck& check) {
    return check.verdict == KeyUseVerdict::kAnotherFile;
}

}  // namespace tandrix
