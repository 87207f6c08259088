// What a key file's bytes show beside the analyser's rating: the statistics the ent tool
// documents (entropy, chi-square, mean, serial correlation, a Monte Carlo value of pi) and
// the FIPS 140-2 tests per block of 20,000 bits. The whole file is read once, in pieces,
// on as many threads as asked; memory does not grow with the file.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "keys/key_analyser.h"
#include "platform/file.h"

namespace tandrix {

// A FIPS 140-2 block: 20,000 bits. A partial last block is not tested.
inline constexpr std::size_t kFipsBlockBytes = 2500;
// Monte Carlo points are six bytes: two 24-bit coordinates, most significant byte first.
inline constexpr std::size_t kMonteCarloGroup = 6;

// The sums every statistic is made from; adding two of them gives the sums of both parts.
struct KeyByteSums {
    std::uint64_t size = 0;
    std::uint64_t counts[256] = {};
    // Sum of each byte times the byte after it, the last byte times the first included.
    std::uint64_t serialProducts = 0;
    std::uint64_t monteCarloPoints = 0;
    std::uint64_t monteCarloInside = 0;
    std::uint64_t fipsBlocks = 0;
    std::uint64_t monobitFailures = 0;
    std::uint64_t pokerFailures = 0;
    std::uint64_t runsFailures = 0;
    std::uint64_t longRunFailures = 0;
    std::uint64_t fipsFailedBlocks = 0;  // blocks that fail any of the four tests
    // The analyser's own counts, for its score and sentence.
    ByteCounts windowCounts;
};

// The statistics of one set of sums, by ent's definitions.
struct KeyStatistics {
    double entropy = 0;     // bits per byte
    double chiSquare = 0;   // against 256 equally likely values
    double chiSquareP = 0;  // probability that a random file gives a larger chi-square
    double mean = 0;
    bool serialDefined = false;  // false when every byte is the same
    double serialCorrelation = 0;
    bool monteCarloDefined = false;  // false below six bytes
    double monteCarloPi = 0;
    double monteCarloError = 0;  // percent of pi
};

KeyStatistics ComputeKeyStatistics(const KeyByteSums& sums);

// The upper tail of the chi-square distribution with degrees of freedom: Q(df / 2, x / 2).
double ChiSquareUpperTail(double x, double degreesOfFreedom);

// The FIPS tests of one block of kFipsBlockBytes bytes, bits most significant first.
struct FipsBlockResult {
    bool monobit = true;
    bool poker = true;
    bool runs = true;
    bool longRun = true;
};
FipsBlockResult TestFipsBlock(const std::uint8_t* block);

enum class KeySumsRead {
    kOk,
    kCannotRead,  // a read failed or the file ended early
    kNoMemory,
    kRefused,  // cannot be opened, or not KeyFileRateable: AssessKeyFile says why
};

// Reads size bytes of file from its start and sums them on up to threads threads; summed, when
// given, counts the bytes done so far, for a progress display, and size is its 100 %.
KeySumsRead SumKeyFile(platform::File& file, std::uint64_t size, unsigned threads,
                       KeyByteSums& sums, std::atomic<std::uint64_t>* summed = nullptr);
// The same for the key file at path, opened for the while it is summed and held against other
// opens meanwhile; total, when given, is set to its size before the sums start.
KeySumsRead SumKeyFileAt(const char* path, unsigned threads, KeyByteSums& sums,
                         std::atomic<std::uint64_t>* summed = nullptr,
                         std::atomic<std::uint64_t>* total = nullptr);

}  // namespace tandrix
