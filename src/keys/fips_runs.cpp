#include "keys/fips_runs.h"

#include <cstring>

namespace tandrix {

namespace {

constexpr int kWidest = 7;
// 312 whole words of 64 bits and the 32 bits of a last one.
constexpr std::size_t kWhole = kFipsRunBytes / 8;
constexpr int kLastBits = 8 * (kFipsRunBytes % 8);
static_assert(kLastBits == 32);

// Word k of the block, its first bit in bit 63.
std::uint64_t Word(const std::uint8_t* block, std::size_t k) {
    std::uint64_t v;
    std::memcpy(&v, block + 8 * k, sizeof v);
    return __builtin_bswap64(v);
}

struct Tally {
    std::uint32_t ones[kWidest + 1] = {};
    std::uint32_t anySet[kWidest + 1] = {};
};

// A place begins l ones in a row where it and the l - 1 bits after it are set, and l zeros in
// a row where none of them is. next is the word after x.
__attribute__((always_inline)) inline void AddWord(std::uint64_t x, std::uint64_t next, Tally& t) {
    std::uint64_t all = x;
    std::uint64_t any = x;
    t.ones[1] += static_cast<std::uint32_t>(__builtin_popcountll(all));
    t.anySet[1] += static_cast<std::uint32_t>(__builtin_popcountll(any));
#pragma GCC unroll 8
    for (int l = 1; l < kWidest; ++l) {
        const std::uint64_t shifted = x << l | next >> (64 - l);
        all &= shifted;
        any |= shifted;
        t.ones[l + 1] += static_cast<std::uint32_t>(__builtin_popcountll(all));
        t.anySet[l + 1] += static_cast<std::uint32_t>(__builtin_popcountll(any));
    }
}

// The loop over the whole words is written so that the compiler can keep each width's count
// in a vector lane; this file is built with a cost model that lets it.
__attribute__((always_inline)) inline void CountWindows(const std::uint8_t* block,
                                                        FipsWindows& result) {
    Tally t;
    for (std::size_t k = 0; k + 1 < kWhole; ++k) AddWord(Word(block, k), Word(block, k + 1), t);
    std::uint64_t last = 0;
    for (std::size_t i = 8 * kWhole; i < kFipsRunBytes; ++i)
        last |= std::uint64_t{block[i]} << (56 - 8 * (i - 8 * kWhole));
    AddWord(Word(block, kWhole - 1), last, t);
    // The last word: the bits past the block are zeros, which no window of ones takes in, and
    // they count as ones for the windows of zeros, which must end inside the block too.
    constexpr std::uint64_t kValid = ~(~std::uint64_t{0} >> kLastBits);
    const std::uint64_t notZero = last | ~kValid;
    std::uint64_t all = last;
    std::uint64_t any = notZero;
    for (int l = 1; l <= kWidest; ++l) {
        if (l > 1) {
            all &= last << (l - 1);
            any |= notZero << (l - 1);
        }
        t.ones[l] += static_cast<std::uint32_t>(__builtin_popcountll(all));
        t.anySet[l] +=
            static_cast<std::uint32_t>(__builtin_popcountll(any & kValid)) + (64 - kLastBits);
    }
    for (int l = 1; l <= kWidest; ++l) {
        result.windows[1][l] = t.ones[l];
        result.windows[0][l] = static_cast<std::uint32_t>(64 * (kWhole + 1)) - t.anySet[l];
    }
    result.windows[0][0] = result.windows[1][0] = 0;
}

__attribute__((target("avx512f,avx512vl,avx512bw,avx512vpopcntdq,popcnt"))) void
CountWithVectorPopcount(const std::uint8_t* block, FipsWindows& result) {
    CountWindows(block, result);
}

// Without a vector population count the processor's scalar one is the quicker (GCC would
// otherwise vectorise the loop around it; clang keeps it scalar by its own cost model).
#if defined(__clang__)
#define TANDRIX_KEEP_SCALAR
#else
#define TANDRIX_KEEP_SCALAR __attribute__((optimize("no-tree-vectorize")))
#endif
TANDRIX_KEEP_SCALAR __attribute__((target("popcnt"))) void CountWithPopcnt(
    const std::uint8_t* block, FipsWindows& result) {
    CountWindows(block, result);
}

void CountPortably(const std::uint8_t* block, FipsWindows& result) {
    CountWindows(block, result);
}

}  // namespace

bool ProcessorCanCount(FipsCounting way) {
    switch (way) {
        case FipsCounting::kVectorPopcount:
            return __builtin_cpu_supports("avx512vpopcntdq") &&
                   __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw");
        case FipsCounting::kPopcnt:
            return __builtin_cpu_supports("popcnt");
        case FipsCounting::kPortable:
            return true;
    }
    return false;
}

void CountFipsWindowsBy(FipsCounting way, const std::uint8_t* block, FipsWindows& result) {
    switch (way) {
        case FipsCounting::kVectorPopcount:
            CountWithVectorPopcount(block, result);
            return;
        case FipsCounting::kPopcnt:
            CountWithPopcnt(block, result);
            return;
        case FipsCounting::kPortable:
            CountPortably(block, result);
            return;
    }
}

// Chosen once, at run time, since the program is built for processors without these
// instructions; a plain test rather than an indirect function, which the sanitizers refuse.
void CountFipsWindows(const std::uint8_t* block, FipsWindows& result) {
    static const FipsCounting best =
        ProcessorCanCount(FipsCounting::kVectorPopcount) ? FipsCounting::kVectorPopcount
        : ProcessorCanCount(FipsCounting::kPopcnt)       ? FipsCounting::kPopcnt
                                                         : FipsCounting::kPortable;
    CountFipsWindowsBy(best, block, result);
}

}  // namespace tandrix
