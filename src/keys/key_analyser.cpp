/*
 * Rates a key file by reading it in bounded pieces, gathering three running statistics, and
 * turning those and its size relative to the input into a score and a message. The counters and
 * the last byte seen carry over from piece to piece, so pairs that straddle a boundary count as
 * they would in one pass. Scoring runs only after the size has been measured and accepted; a
 * failure before that returns a message with rated still false.
 */
#include "keys/key_analyser.h"

#include <cstring>

#include "keys/key_file.h"
#include "platform/buffer.h"
#include "platform/file.h"

namespace tandrix {

namespace {

constexpr char kNoMemory[] = "Memory Allocation Error. Try closing a few programs and try again.";

// Sixteen byte lanes; comparisons give -1 in a lane that holds, 0 elsewhere.
typedef std::uint8_t Bytes16 __attribute__((vector_size(16)));
typedef std::int8_t Signed16 __attribute__((vector_size(16)));

// Copying through memcpy allows any alignment, which the counting loop needs because it starts at
// byte 1 and also loads from one byte earlier.
Bytes16 Load(const std::uint8_t* p) {
    Bytes16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Adds in 32 bits because sixteen full lanes reach 16 * 255 = 4080, more than one lane can hold.
std::uint32_t LaneSum(Bytes16 v) {
    std::uint32_t sum = 0;
    for (int i = 0; i < 16; ++i) sum += v[i];
    return sum;
}

// Lane counters hold at most 255 before they are added up.
constexpr std::size_t kRoundsPerFlush = 255;

}  // namespace

void CountBytes(const std::uint8_t* bytes, std::size_t count, std::uint8_t* previous,
                ByteCounts* counts) {
    // An empty piece has no first or last byte to look at, so *previous and the counts stay as
    // they were.
    if (count == 0)
        return;
    // Every byte compares with the one before it: the piece is compared with itself shifted
    // by one, so only the first byte needs the byte carried over from the previous piece.
    std::uint32_t equal = 0;
    std::uint32_t zeroPairs = 0;
    std::uint32_t high = 0;
    const std::uint8_t first = bytes[0];
    if (first == *previous) {
        ++equal;
        if (first == 0)
            ++zeroPairs;
    }
    if (first >= 128)
        ++high;

    std::size_t i = 1;
    // i starts at 1 and never passes count, so count - i cannot wrap and the load at i - 1 stays
    // inside the piece.
    while (count - i >= 16) {
        std::size_t rounds = (count - i) / 16;
        if (rounds > kRoundsPerFlush)
            rounds = kRoundsPerFlush;
        Bytes16 equalLanes{};
        Bytes16 zeroLanes{};
        Bytes16 highLanes{};
        const Signed16 zero{};
        for (std::size_t r = 0; r < rounds; ++r, i += 16) {
            const Bytes16 c = Load(bytes + i);
            const Bytes16 p = Load(bytes + i - 1);
            // A lane that holds is -1, so subtracting the comparison adds one to that lane's
            // counter.
            equalLanes -= reinterpret_cast<Bytes16>(c == p);
            // The OR of two bytes is zero only when both are zero.
            zeroLanes -= reinterpret_cast<Bytes16>((c | p) == 0);
            // Read as signed, bytes 128 to 255 are -128 to -1, so the sign test finds the high
            // ones.
            highLanes -= reinterpret_cast<Bytes16>(reinterpret_cast<Signed16>(c) < zero);
        }
        equal += LaneSum(equalLanes);
        zeroPairs += LaneSum(zeroLanes);
        high += LaneSum(highLanes);
    }
    for (; i < count; ++i) {
        const std::uint8_t c = bytes[i];
        const std::uint8_t p = bytes[i - 1];
        if (c == p) {
            ++equal;
            if (c == 0)
                ++zeroPairs;
        }
        if (c >= 128)
            ++high;
    }
    *previous = bytes[count - 1];

    const auto n = static_cast<std::uint32_t>(count);
    counts->zeroPairs += zeroPairs;
    // Every zero pair was also counted as equal, so this difference cannot go below zero.
    counts->repeats += equal - zeroPairs;
    // High bytes minus low ones, modulo 2^32: of 10 bytes, 7 high give 14 - 10 = 4, and 3 high
    // give 4294967292, which stands for -4.
    counts->balance += 2 * high - n;
}

std::uint32_t ScoreKeyFile(std::uint32_t size, std::uint32_t dataLength, const ByteCounts& counts) {
    std::uint32_t score;
    // For an input of 1000 bytes, a key of 1001 or more starts at 160, 250 to 1000 at 150, 62 to
    // 249 at 100, and a shorter one at 50.
    if (size > dataLength) {
        score = 160;
    } else if (size >= (dataLength >> 2)) {
        score = 150;
    } else if (size >= (dataLength >> 4)) {
        score = 100;
    } else {
        score = 50;
    }

    std::uint32_t magnitude = counts.balance;
    // A balance above 2^30 is taken as a wrapped negative and negated, so 4294967292 becomes 4.
    if (magnitude > (std::uint32_t{1} << 30))
        magnitude = 0u - magnitude;

    struct Adjustment {
        std::uint32_t expected;
        std::uint32_t found;
        std::uint32_t cap;
    };
    // Below 256 bytes every expected count is 0, so no bonus can be earned.
    const Adjustment adjustments[] = {
        {size >> 10, counts.zeroPairs, 40},
        {size >> 8, counts.repeats, 30},
        {size >> 8, magnitude, 30},
    };
    // With 1048576 bytes, 1024 zero pairs are expected: 200 found add 40, 300 add 30, and 600 add
    // 20.
    for (const Adjustment& a : adjustments) {
        if (a.found < a.expected) {
            if (a.found < (a.expected >> 2)) {
                score += 40;
            } else if (a.found < (a.expected >> 1)) {
                score += 30;
            } else {
                score += 20;
            }
        } else {
            // Each full 64 above the expected count costs one point, up to the cap: 1664 found
            // against 1024 cost 10.
            std::uint32_t penalty = (a.found - a.expected) >> 6;
            if (penalty > a.cap)
                penalty = a.cap;
            // Stopping at 0 keeps the unsigned score from wrapping, and a later bonus then builds
            // up from 0.
            if (penalty > score)
                penalty = score;
            score -= penalty;
        }
    }
    return score;
}

const char* RatingMessage(std::uint32_t score) {
    if (score < 70) {
        return "This file is a very bad keyfile. Usage is not recommended as it contains "
               "excessive repetition and/or blank sections.";
    }
    if (score < 105) {
        return "This file is a bad keyfile. If what you are encrypting is human readable, for "
               "example if it is a text file, the resultant file could still be partially "
               "readable. The built in key generator would probably produce a better keyfile.";
    }
    if (score < 145)
        return "This file is OK to be used as a keyfile.";
    if (score < 200) {
        return "This file is a good keyfile. It still has some repetitions and/or nulls in it, "
               "but for its size it is acceptable.";
    }
    return "The file will make an excellent keyfile. This is the best rating that Tandrix can "
           "give. However this tester is just a basic test.... See the ReadMe for more "
           "details.";
}

namespace {

// Counts size bytes of file, piece by piece through block.
void CountFile(platform::File& file, std::uint32_t size, std::uint8_t* block, ByteCounts& counts) {
    // Starting from 1, a leading zero byte makes no zero pair, while a leading byte of 1 counts as
    // a repeat.
    std::uint8_t previous = 1;
    std::uint32_t remaining = size;
    while (remaining > 0) {
        const std::uint32_t piece = remaining < kAnalyserPiece ? remaining : kAnalyserPiece;
        // The whole piece is counted whatever the read delivered.
        file.Read(platform::BytesOf(block, piece));
        CountBytes(block, piece, &previous, &counts);
        remaining -= piece;
    }
}

}  // namespace

bool KeyFileRateable(std::uint64_t size) {
    return size != 0 && size <= 0xFFFFFFFFu;
}

KeyFileAssessment AssessKeyFile(const char* path, std::uint32_t dataLength) {
    KeyFileAssessment result;
    platform::File::Opened opened = platform::File::OpenToRead(path != nullptr ? path : "");
    if (!opened.ok()) {
        result.message = kCannotOpenKeyFileText;
        result.reason = opened.error;
        return result;
    }
    const platform::Buffer block = platform::Buffer::Secret(kAnalyserBlock);
    if (!block) {
        result.message = kNoMemory;
        return result;
    }
    const platform::Result<std::uint64_t> size = opened.file.Size();
    // Only the low 32 bits are kept here, before the range check, so size is the true length only
    // when rated is true.
    result.size = static_cast<std::uint32_t>(size.value);
    if (!size.ok() || !KeyFileRateable(size.value)) {
        result.message = size.value > 0xFFFFFFFFu ? kKeyTooLargeText : kCannotOpenKeyFileText;
        result.reason = size.error;
    } else {
        CountFile(opened.file, result.size, reinterpret_cast<std::uint8_t*>(block.data()),
                  result.counts);
        result.score = ScoreKeyFile(result.size, dataLength, result.counts);
        result.message = RatingMessage(result.score);
        result.rated = true;
    }
    return result;
}

}  // namespace tandrix
