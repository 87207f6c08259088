// A block of key bytes in secret memory, wiped and freed when its owner goes.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/secret_memory.h"

namespace tandrix {

struct SecretBlockFree {
    void operator()(platform::BYTE* block) const { platform::FreeSecretBlock(block); }
};
using KeyBlock = std::unique_ptr<platform::BYTE, SecretBlockFree>;

// A zeroed block of bytes bytes, or null when there is no memory for it. 4 GiB or more is
// never asked for (sizes are 32-bit), and an empty block still gets one byte.
inline KeyBlock AllocateKeyBlock(std::uint64_t bytes) {
    if (bytes > 0xFFFFFFFFu)
        return KeyBlock();
    return KeyBlock(static_cast<platform::BYTE*>(
        platform::AllocateSecretBlock(static_cast<platform::SIZE_T>(bytes))));
}

}  // namespace tandrix
