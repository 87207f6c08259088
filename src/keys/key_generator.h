// The key generator: random bytes for a "KeyFile.txt" as large as the next power of two above
// the input's size. ui/key_generator_presenter.h writes and selects them.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/crypto.h"

namespace tandrix {

// The smallest power of two above size; 0 gives 2, and 2^31 or more gives 0 (the doubling
// overflows in 32 bits).
std::uint32_t NextPowerOfTwo(std::uint32_t size);
// The size of the key generated for an input of dataLength bytes; none for an input of 2 GiB
// or more, whose key would be empty.
std::optional<std::uint32_t> GeneratedKeySize(std::uint32_t dataLength);

// The crypto routine random keys come from, released when it goes.
class KeyRandomSource {
  public:
    KeyRandomSource();
    ~KeyRandomSource();
    KeyRandomSource(const KeyRandomSource&) = delete;
    KeyRandomSource& operator=(const KeyRandomSource&) = delete;

    // False when the crypto routine could not be initialised.
    bool ready() const { return ready_; }
    // Fills count bytes of block with random bytes; false when the crypto routine fails.
    bool Fill(platform::BYTE* block, platform::DWORD count) const;

  private:
    platform::HCRYPTPROV provider_ = 0;
    bool ready_ = false;
};

}  // namespace tandrix
