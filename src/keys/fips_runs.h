// The runs of one FIPS 140-2 block, counted a word at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tandrix {

// A block of 20,000 bits as 64-bit words, its first bit in bit 63 of word 0: 312 whole words
// and the 32 bits of a last one, whose low half is zero.
inline constexpr std::size_t kFipsRunWords = 313;
inline constexpr int kFipsLastWordBits = 32;

// windows[c][l] for l from 1 to 7: how many places of the block begin l bits in a row of
// value c. The runs of l bits or more are windows[c][l] - windows[c][l + 1].
struct FipsWindows {
    std::uint32_t windows[2][8];
};

// bits holds kFipsRunWords words and one word of zeros after them.
void CountFipsWindows(const std::uint64_t* bits, FipsWindows& result);

}  // namespace tandrix
