// The Monte Carlo part of the key statistics: six-byte groups as points of a square, two
// 24-bit coordinates, most significant byte first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tandrix {

// How many of the six-byte groups that bytes starts with (groups of them) lie within the
// circle of radius 2^24 - 1 about (0, 0): x * x + y * y at most the radius squared.
std::uint64_t CountPointsInCircle(const std::uint8_t* bytes, std::size_t groups);

// The same with AVX2 or without, whatever the processor has; AVX2 only where
// __builtin_cpu_supports("avx2"). For checking each way on any machine that runs it.
std::uint64_t CountPointsInCircleBy(bool avx2, const std::uint8_t* bytes, std::size_t groups);

}  // namespace tandrix
