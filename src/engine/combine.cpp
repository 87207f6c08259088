#include "engine/combine.h"

#include <cstring>

namespace tandrix {

namespace {

// GCC does not vectorise a byte loop at -O2; vector values make it combine whole blocks
// whatever the optimisation level. 16 bytes is the register width every x86-64 processor
// has (wider values would go through the stack there). memcpy keeps the loads and stores
// unaligned-safe.
typedef std::uint8_t Block __attribute__((vector_size(16)));
constexpr std::size_t kBlock = sizeof(Block);

inline void XorBlock(std::uint8_t* data, const std::uint8_t* key) {
    Block a;
    Block b;
    std::memcpy(&a, data, kBlock);
    std::memcpy(&b, key, kBlock);
    a ^= b;
    std::memcpy(data, &a, kBlock);
}

}  // namespace

void XorBytes(std::uint8_t* data, const std::uint8_t* key, std::size_t count) {
    std::size_t i = 0;
    for (; i + 4 * kBlock <= count; i += 4 * kBlock) {
        XorBlock(data + i, key + i);
        XorBlock(data + i + kBlock, key + i + kBlock);
        XorBlock(data + i + 2 * kBlock, key + i + 2 * kBlock);
        XorBlock(data + i + 3 * kBlock, key + i + 3 * kBlock);
    }
    for (; i + kBlock <= count; i += kBlock) XorBlock(data + i, key + i);
    for (; i + 8 <= count; i += 8) {
        std::uint64_t a;
        std::uint64_t b;
        std::memcpy(&a, data + i, 8);
        std::memcpy(&b, key + i, 8);
        a ^= b;
        std::memcpy(data + i, &a, 8);
    }
    for (; i < count; ++i) data[i] ^= key[i];
}

void XorRepeating(std::uint8_t* data, std::size_t count, const std::uint8_t* pattern,
                  std::size_t patternLength, std::size_t phase) {
    while (count > 0) {
        const std::size_t run = count < patternLength - phase ? count : patternLength - phase;
        XorBytes(data, pattern + phase, run);
        data += run;
        count -= run;
        phase = 0;
    }
}

}  // namespace tandrix
