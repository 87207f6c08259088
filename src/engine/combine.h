// Wide exclusive-or over byte ranges, the inner loop of every job.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tandrix {

// data[i] ^= key[i] for i in [0, count). The ranges may start at any address; they must not
// overlap unless they are the same range.
void XorBytes(std::uint8_t* data, const std::uint8_t* key, std::size_t count);

// data[i] ^= pattern[(phase + i) % patternLength] for i in [0, count): a repeating key laid
// out once and applied in wide blocks. phase < patternLength.
void XorRepeating(std::uint8_t* data, std::size_t count, const std::uint8_t* pattern,
                  std::size_t patternLength, std::size_t phase);

}  // namespace tandrix
