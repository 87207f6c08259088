#include "keys/monte_carlo.h"

#include <cstring>

#include "keys/key_statistics.h"

namespace tandrix {

namespace {

constexpr std::size_t kGroup = kMonteCarloGroup;
constexpr std::uint64_t kRadius = (std::uint64_t{1} << 24) - 1;
constexpr std::uint64_t kInCircle = kRadius * kRadius;

bool InCircle(const std::uint8_t* p) {
    const std::uint64_t x = std::uint64_t{p[0]} << 16 | std::uint64_t{p[1]} << 8 | p[2];
    const std::uint64_t y = std::uint64_t{p[3]} << 16 | std::uint64_t{p[4]} << 8 | p[5];
    return x * x + y * y <= kInCircle;
}

std::uint64_t CountPortably(const std::uint8_t* bytes, std::size_t groups) {
    std::uint64_t inside = 0;
    std::size_t g = 0;
    // A group is read as eight bytes, its six the most significant, while eight are there.
    for (; g + 1 < groups; ++g) {
        std::uint64_t v;
        std::memcpy(&v, bytes + g * kGroup, sizeof v);
        v = __builtin_bswap64(v);
        const std::uint64_t x = v >> 40;
        const std::uint64_t y = v >> 16 & kRadius;
        inside += x * x + y * y <= kInCircle ? 1 : 0;
    }
    for (; g < groups; ++g) inside += InCircle(bytes + g * kGroup) ? 1 : 0;
    return inside;
}

typedef std::uint8_t Bytes16 __attribute__((vector_size(16)));
typedef std::int32_t Ints4 __attribute__((vector_size(16)));
typedef double Doubles4 __attribute__((vector_size(32)));
typedef std::int64_t Longs4 __attribute__((vector_size(32)));

// Two groups a round, from sixteen bytes read: their four coordinates are put in 32-bit
// lanes by one byte shuffle and squared as doubles, which hold every square and every sum of
// two exactly, so the comparison is the integer one.
__attribute__((target("avx2"))) std::uint64_t CountWithAvx2(const std::uint8_t* bytes,
                                                            std::size_t groups) {
    const Bytes16 zero{};
    const Doubles4 limit = {static_cast<double>(kInCircle), static_cast<double>(kInCircle),
                            static_cast<double>(kInCircle), static_cast<double>(kInCircle)};
    std::uint64_t inside = 0;
    std::size_t g = 0;
    Longs4 lanes{};
    // The sixteen bytes of a round lie within the groups while a third group follows its two.
    for (; g + 3 <= groups; g += 2) {
        Bytes16 v;
        std::memcpy(&v, bytes + g * kGroup, sizeof v);
        // Lanes from 16 on are zero bytes.
        const Ints4 xy = reinterpret_cast<Ints4>(
            __builtin_shufflevector(v, zero, 2, 1, 0, 16, 5, 4, 3, 16, 8, 7, 6, 16, 11, 10, 9, 16));
        const Doubles4 d = __builtin_convertvector(xy, Doubles4);
        const Doubles4 squares = d * d;
        const Doubles4 sums = squares + __builtin_shufflevector(squares, squares, 1, 0, 3, 2);
        lanes -= reinterpret_cast<Longs4>(sums <= limit);
    }
    // Lanes 0 and 2 hold the sums of the first and the second group; 1 and 3 the same again.
    inside += static_cast<std::uint64_t>(lanes[0] + lanes[2]);
    for (; g < groups; ++g) inside += InCircle(bytes + g * kGroup) ? 1 : 0;
    return inside;
}

}  // namespace

// Chosen once, at run time, since the program is built for processors without AVX2; a plain
// test rather than an indirect function, which the sanitizers refuse.
std::uint64_t CountPointsInCircleBy(bool avx2, const std::uint8_t* bytes, std::size_t groups) {
    return avx2 ? CountWithAvx2(bytes, groups) : CountPortably(bytes, groups);
}

std::uint64_t CountPointsInCircle(const std::uint8_t* bytes, std::size_t groups) {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return CountPointsInCircleBy(avx2, bytes, groups);
}

}  // namespace tandrix
