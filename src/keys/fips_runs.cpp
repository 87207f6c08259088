#include "keys/fips_runs.h"

namespace tandrix {

namespace {

constexpr int kWidest = 7;

// A place begins l ones in a row where it and the l - 1 bits after it are set, and l zeros in
// a row where none of them is. The loop is written so that the compiler can keep each width's
// count in a vector lane; this file is built with a cost model that lets it.
__attribute__((always_inline)) inline void CountWindows(const std::uint64_t* bits,
                                                        FipsWindows& result) {
    std::uint32_t ones[kWidest + 1] = {};
    std::uint32_t anySet[kWidest + 1] = {};
    constexpr std::size_t kWhole = kFipsRunWords - 1;
    for (std::size_t k = 0; k < kWhole; ++k) {
        const std::uint64_t x = bits[k];
        const std::uint64_t next = bits[k + 1];
        std::uint64_t all = x;
        std::uint64_t any = x;
        ones[1] += static_cast<std::uint32_t>(__builtin_popcountll(all));
        anySet[1] += static_cast<std::uint32_t>(__builtin_popcountll(any));
#pragma GCC unroll 8
        for (int l = 1; l < kWidest; ++l) {
            const std::uint64_t shifted = x << l | next >> (64 - l);
            all &= shifted;
            any |= shifted;
            ones[l + 1] += static_cast<std::uint32_t>(__builtin_popcountll(all));
            anySet[l + 1] += static_cast<std::uint32_t>(__builtin_popcountll(any));
        }
    }
    // The last word: the bits past the block are zeros, which no window of ones takes in, and
    // they count as ones for the windows of zeros, which must end inside the block too.
    constexpr std::uint64_t kValid = ~(~std::uint64_t{0} >> kFipsLastWordBits);
    const std::uint64_t x = bits[kWhole];
    const std::uint64_t notZero = x | ~kValid;
    std::uint64_t all = x;
    std::uint64_t any = notZero;
    for (int l = 1; l <= kWidest; ++l) {
        if (l > 1) {
            all &= x << (l - 1);
            any |= notZero << (l - 1);
        }
        ones[l] += static_cast<std::uint32_t>(__builtin_popcountll(all));
        anySet[l] += static_cast<std::uint32_t>(__builtin_popcountll(any & kValid)) +
                     (64 - kFipsLastWordBits);
    }
    for (int l = 1; l <= kWidest; ++l) {
        result.windows[1][l] = ones[l];
        result.windows[0][l] = static_cast<std::uint32_t>(64 * kFipsRunWords) - anySet[l];
    }
    result.windows[0][0] = result.windows[1][0] = 0;
}

__attribute__((target("avx512f,avx512vl,avx512bw,avx512vpopcntdq,popcnt"))) void
CountWithVectorPopcount(const std::uint64_t* bits, FipsWindows& result) {
    CountWindows(bits, result);
}

// Without a vector population count the processor's scalar one is the quicker.
__attribute__((target("popcnt"), optimize("no-tree-vectorize"))) void CountWithPopcnt(
    const std::uint64_t* bits, FipsWindows& result) {
    CountWindows(bits, result);
}

void CountPortably(const std::uint64_t* bits, FipsWindows& result) {
    CountWindows(bits, result);
}

}  // namespace

// Chosen once, at run time, since the program is built for processors without these
// instructions; a plain test rather than an indirect function, which the sanitizers refuse.
void CountFipsWindows(const std::uint64_t* bits, FipsWindows& result) {
    static const int kind = __builtin_cpu_supports("avx512vpopcntdq") &&
                                    __builtin_cpu_supports("avx512vl") &&
                                    __builtin_cpu_supports("avx512bw")
                                ? 2
                                : __builtin_cpu_supports("popcnt") ? 1 : 0;
    if (kind == 2) {
        CountWithVectorPopcount(bits, result);
    } else if (kind == 1) {
        CountWithPopcnt(bits, result);
    } else {
        CountPortably(bits, result);
    }
}

}  // namespace tandrix
