#include "engine/job_key_use.h"

#include <vector>

#include "platform/files.h"
#include "platform/secret_memory.h"

namespace tandrix {

bool JobKeyUse::Start(platform::HANDLE key, const std::string& folder) {
    std::vector<std::uint8_t> start(kKeyFingerprintBytes);
    platform::DWORD read = 0;
    const bool gotStart =
        platform::ReadFile(key, start.data(), kKeyFingerprintBytes, &read) != 0 && read > 0;
    platform::LONG high = 0;
    const bool rewound = platform::SetFilePointer(key, 0, &high, platform::FILE_BEGIN) == 0;
    const KeyUseRecord record(folder);
    if (gotStart && rewound && record.Usable()) {
        key_ = FingerprintKey(record.Secrets(), std::span(start).first(read));
        folder_ = folder;
        input_ = std::make_unique<platform::ContentHasher>(record.Secrets().contentSecret);
        output_ = std::make_unique<platform::ContentHasher>(record.Secrets().contentSecret);
    }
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
