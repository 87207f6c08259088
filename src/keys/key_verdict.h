// Whether a key file's statistics are those of random bytes: the verdict the numbers support,
// beside the analyser's score, which a byte ramp or a repeated pattern rates as excellent.
#pragma once

#include "keys/key_statistics.h"

namespace tandrix {

// A chi-square probability this far into either tail is not random: too uneven below, too
// even above (a ramp of every byte value in turn).
inline constexpr double kVerdictChiSquareLow = 0.0001;
inline constexpr double kVerdictChiSquareHigh = 0.9999;
// The share of full FIPS 140-2 blocks that may fail any of the four tests; random data fails
// about 0.1 %.
inline constexpr double kVerdictFipsShare = 0.01;

struct KeyVerdict {
    bool random = false;
    bool chiSquareFails = false;
    bool fipsFails = false;  // never for a file without a full block: chi-square alone judges it
};

KeyVerdict JudgeKeyStatistics(const KeyByteSums& sums, const KeyStatistics& stats);

}  // namespace tandrix
