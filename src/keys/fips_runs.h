// The runs of one FIPS 140-2 block, counted a word at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tandrix {

// The block's bytes, bits most significant first.
inline constexpr std::size_t kFipsRunBytes = 2500;

// windows[c][l] for l from 1 to 7: how many places of the block begin l bits in a row of
// value c. The runs of l bits or more are windows[c][l] - windows[c][l + 1]; windows[1][1]
// is the number of ones.
struct FipsWindows {
    std::uint32_t windows[2][8];
};

void CountFipsWindows(const std::uint8_t* block, FipsWindows& result);

// The ways of counting, by the instructions they need. CountFipsWindows takes the best the
// processor has; the others are there so that each can be checked on any machine that runs it.
enum class FipsCounting { kPortable, kPopcnt, kVectorPopcount };
bool ProcessorCanCount(FipsCounting way);
void CountFipsWindowsBy(FipsCounting way, const std::uint8_t* block, FipsWindows& result);

}  // namespace tandrix
