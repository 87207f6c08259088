// A job's entry in the key-use record: the key's fingerprint taken when the key file opens,
// the input's and the output's contents hashed as the job reads and writes them, and the
// entry appended once the output is complete, before it takes its name.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "keys/key_use_record.h"
#include "platform/content_hash.h"
#include "platform/file.h"

namespace tandrix {

class JobKeyUse {
  public:
    // Fingerprints the key file open at key (its position is left at the start) for the
    // record in folder; a record that cannot be had leaves the job without an entry. False
    // when the key cannot be read.
    bool Start(platform::File& key, const std::string& folder);

    // The hashers of the input and the output; null when the job makes no entry.
    platform::ContentHasher* Input() const { return input_.get(); }
    platform::ContentHasher* Output() const { return output_.get(); }

    // Appends the entry; true when there is none to make.
    bool Record() const;

  private:
    std::string folder_;
    Digest128 key_{};
    std::unique_ptr<platform::ContentHasher> input_;
    std::unique_ptr<platform::ContentHasher> output_;
};

}  // namespace tandrix
