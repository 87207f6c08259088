/*
 * Prepares and appends one job's key-use entry, with the hashers' existence as its flag: Start
 * creates both or neither, the caller feeds them, and Record digests them after the last byte.
 */
#include "engine/job_key_use.h"

#include <span>
#include <vector>

#include "platform/file.h"
#include "platform/secret_memory.h"

namespace tandrix {

bool JobKeyUse::Start(platform::File& key, const std::string& folder) {
    std::vector<std::uint8_t> start(kKeyFingerprintBytes);
    const platform::Transfer read = key.Read(std::as_writable_bytes(std::span(start)));
    // A key shorter than the buffer still counts, since only the bytes read are fingerprinted;
    // zero bytes make Start fail.
    const bool gotStart = read.ok() && read.bytes > 0;
    const bool rewound = !key.SeekTo(0).failed();
    const KeyUseRecord record(folder);
    if (gotStart && rewound && record.Usable()) {
        key_ = FingerprintKey(record.Secrets(), std::span(start).first(read.bytes));
        folder_ = folder;
        input_ = std::make_unique<platform::ContentHasher>(record.Secrets().contentSecret);
        output_ = std::make_unique<platform::ContentHasher>(record.Secrets().contentSecret);
    }
    // The buffer held raw key bytes, so it is wiped whether or not a fingerprint was made.
    platform::SecureZeroMemory(start.data(), start.size());
    return gotStart && rewound;
}

bool JobKeyUse::Record() const {
    if (!input_)
        return true;
    KeyUseEntry entry;
    entry.key = key_;
    entry.input = input_->Digest();
    entry.output = output_->Digest();
    KeyUseRecord record(folder_);
    return record.Append(entry);
}

}  // namespace tandrix
