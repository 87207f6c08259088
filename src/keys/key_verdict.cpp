/*
 * Turns a key's statistics into two failure flags and calls the key random only when neither is
 * set.
 */
#include "keys/key_verdict.h"

namespace tandrix {

KeyVerdict JudgeKeyStatistics(const KeyByteSums& sums, const KeyStatistics& stats) {
    KeyVerdict verdict;
    // Written as a negated range so that a NaN probability fails too.
    verdict.chiSquareFails =
        !(stats.chiSquareP >= kVerdictChiSquareLow && stats.chiSquareP <= kVerdictChiSquareHigh);
    verdict.fipsFails = sums.fipsBlocks != 0 && static_cast<double>(sums.fipsFailedBlocks) >
                                                    kVerdictFipsShare * sums.fipsBlocks;
    verdict.random = !verdict.chiSquareFails && !verdict.fipsFails;
    return verdict;
}

}  // namespace tandrix
