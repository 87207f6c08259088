/*
 * Holds the streaming XOR combiner to three kinds of evidence: tables saying which key byte meets
 * which input byte, a plain byte-by-byte transcription of the loop, and injected read and write
 * failures. The tables go through CheckPositions, which runs both the combiner and the
 * transcription against the same segments, so a wrong table shows up as well as a wrong combiner.
 * The random and large cases compare whole outputs instead. The loop combines in groups of four
 * and then passes over one byte, which is why so many tables contain unchanged bytes. Generators
 * are seeded with constants or case sizes, so a failure repeats.
 */
#include "engine/key_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/combine.h"
#include "engine/job.h"
#include "key_stream_test_support.h"
#include "support/process_state_fixture.h"

namespace tandrix {
namespace {

using test::Bytes;
using test::ExpectSegments;
using test::kUnchanged;
using test::Random;
using test::RunFast;
using test::RunReference;
using test::Segment;
using test::TestKey;

class KeyStreamTest : public test::ProcessStateTest {
  protected:
};

// 32, 33 and 45 distinct characters, so that every key position is recognisable.
const std::string kKey32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef";
// Built from kKey32 during static initialisation, which runs in order of definition within a
// source file, so this and kKey45 must stay below it.
const std::string kKey33 = kKey32 + "g";
const std::string kKey45 = kKey32 + "ghijklmnopqrs";

// The string is repeated in whole copies until it has at least 32 bytes and is never cut to fit.
// So 3 characters need 11 copies and give 33 bytes, while 31 characters need a second full copy
// and give 62. From 32 characters on, one copy is enough.
TEST_F(KeyStreamTest, StringKeyIsRepeatedToAtLeast32Bytes) {
    struct Case {
        std::size_t characters;
        std::size_t keyBytes;
    };
    const Case cases[] = {{1, 32},  {3, 33},  {15, 45}, {16, 32},  {31, 62},
                          {32, 32}, {33, 33}, {40, 40}, {599, 599}};
    for (const Case& c : cases) {
        std::string s;
        for (std::size_t i = 0; i < c.characters; ++i) s += static_cast<char>('a' + i % 26);
        const platform::SecretString key = MakeStringKey(s);
        EXPECT_EQ(key.size(), c.keyBytes) << c.characters << " characters";
        for (std::size_t i = 0; i < key.size(); ++i)
            ASSERT_EQ(key[i], s[i % s.size()]) << c.characters << " characters, byte " << i;
    }
}

// Two copies of the 15-character default are only 30 bytes, short of the 32 needed, so a third is
// added and the key has 45 bytes.
TEST_F(KeyStreamTest, EmptyKeyStringIsTheDefaultThreeTimes) {
    EXPECT_EQ(kDefaultKeyString, "BrightLanternOx");
    EXPECT_EQ(MakeStringKey(""), "BrightLanternOxBrightLanternOxBrightLanternOx");
}

// Three bytes repeated eleven times give 33, so index 30 is the first byte of the last copy and
// index 32 its third.
TEST_F(KeyStreamTest, StringKeyKeepsBytesAboveAscii) {
    const platform::SecretString key = MakeStringKey("\xE4\xF6\xFC");
    ASSERT_EQ(key.size(), 33u);
    // Plain char may be signed, in which case 0xE4 would read as a negative number and never equal
    // the literal; the cast compares the byte value.
    EXPECT_EQ(static_cast<unsigned char>(key[30]), 0xE4);
    EXPECT_EQ(static_cast<unsigned char>(key[32]), 0xFC);
}

// The chunk length is the smaller of C and keyLength - index * C, computed in 32-bit unsigned
// arithmetic. Once index * C exceeds the key length the difference wraps instead of going
// negative: 30,000,000 - 50,000,000 becomes 4,274,967,296, which is cut to C. Widening the
// arithmetic to 64 bits would change the last row, where the product itself has wrapped.
TEST_F(KeyStreamTest, LongKeyChunkWrapsModulo2To32) {
    struct Case {
        std::uint32_t keyLength;
        std::uint32_t index;
        std::uint32_t chunk;
    };
    const std::uint32_t C = kChunkSize;
    const Case cases[] = {
        {30'000'000, 1, 5'000'000},  // the remainder
        {30'000'000, 2, C},          // past the remainder the rest wraps to a huge number
        {50'000'000, 1, C},          // second full chunk
        {50'000'000, 2, 0},          // exact multiple: nothing more
        {75'000'001, 3, 1},
        {30'000'000, 171, C},           // 171 * C is still below 2^32
        {30'000'000, 172, 24'967'296},  // 172 * C wraps: 30,000,000 - 5,032,704
    };
    for (const Case& c : cases)
        EXPECT_EQ(LongKeyChunk(c.keyLength, c.index, C), c.chunk)
            << c.keyLength << " at index " << c.index;
}

// Compares all 700 bytes, not just the combined range, so a wide step that writes before the
// offset or past the length fails too.
TEST_F(KeyStreamTest, WideXorMatchesBytewiseAtEveryAlignmentAndLength) {
    Random random(7);
    const Bytes source = random.Fill(700);
    const Bytes key = random.Fill(700);
    for (std::size_t offset = 0; offset < 9; ++offset) {
        for (std::size_t length = 0; length < 300; ++length) {
            Bytes fast = source;
            Bytes slow = source;
            // The key start, offset * 3 % 7, runs through 0, 3, 6, 2, 5, 1, 4, 0, 3 as the offset
            // goes from 0 to 8, so data and key are mostly misaligned by different amounts.
            XorBytes(fast.data() + offset, key.data() + (offset * 3) % 7, length);
            for (std::size_t i = 0; i < length; ++i) slow[offset + i] ^= key[(offset * 3) % 7 + i];
            ASSERT_EQ(fast, slow) << "offset " << offset << " length " << length;
        }
    }
}

// Phase is the pattern index that the first data byte meets. Phase 44 starts on the last of 45
// pattern bytes and wraps after one byte; lengths 44, 45 and 46 end just before, at and just after
// a full pattern.
TEST_F(KeyStreamTest, RepeatingXorWrapsThePattern) {
    Random random(8);
    const Bytes pattern = random.Fill(45);
    const Bytes source = random.Fill(500);
    for (std::size_t phase : {0u, 1u, 44u}) {
        for (std::size_t length : {0u, 1u, 44u, 45u, 46u, 500u}) {
            Bytes fast = source;
            XorRepeating(fast.data(), length, pattern.data(), pattern.size(), phase);
            for (std::size_t i = 0; i < source.size(); ++i) {
                // Bytes from length on must keep their source value, which also covers length 0,
                // where nothing may change.
                const std::uint8_t expected =
                    i < length ? source[i] ^ pattern[(phase + i) % pattern.size()] : source[i];
                ASSERT_EQ(fast[i], expected) << "phase " << phase << " length " << length;
            }
        }
    }
}

// One run with the key positions expected of it. A nonzero keyFileLength selects the key file, and
// keyString is then ignored.
struct PositionCase {
    const char* name;
    // A key string (keyFileLength 0), or a key file of random bytes.
    std::string keyString;
    std::uint32_t keyFileLength;
    std::uint32_t dataLength;
    // Each entry is a half-open range of input positions and the key index its first byte meets:
    // {29, 32, 29} pairs inputs 29 to 31 with key bytes 29 to 31. kUnchanged marks input that
    // passes through as it was. Ranges may be left out, as in tables that start near a chunk
    // switch.
    std::vector<Segment> segments;
};

// Checks one table against the combiner and the transcription at the given chunk size. A failed
// ASSERT leaves only this helper, so a loop in the calling test goes on to its next case.
void CheckPositions(const PositionCase& c, std::uint32_t chunkSize) {
    SCOPED_TRACE(c.name);
    Random random(c.dataLength * 31 + c.keyFileLength);
    // File keys are filled without zero bytes because XOR with zero leaves the input as it was,
    // and a combined byte could then pass for an unchanged one.
    const TestKey key = c.keyFileLength > 0 ? TestKey::File(random.FillNonZero(c.keyFileLength))
                                            : TestKey::String(c.keyString);
    const Bytes input = random.Fill(c.dataLength);
    const auto fast = RunFast(input, key, chunkSize);
    ASSERT_EQ(fast.result, CombineResult::kOk);
    ExpectSegments(input, fast.output, key.KeyBytes(), c.segments);
    // The reference must say the same, or the table and the transcription disagree.
    ExpectSegments(input, RunReference(input, key, chunkSize).output, key.KeyBytes(), c.segments);
}

// A run covers the positions left after the current one, in data or key, whichever is fewer,
// rounded down to a multiple of four; the byte after it is passed over. With 10 bytes of data, 9
// are left, so 8 are combined, byte 8 is unchanged and byte 9 meets key byte 9. With 3 or fewer
// left, bytes go singly and none is passed over, which is why 4 bytes are all combined but 5 are
// not.
TEST_F(KeyStreamTest, PositionsOfShortInputsAndKeys) {
    const PositionCase cases[] = {
        {"10 bytes, 32-byte key", kKey32, 0, 10, {{0, 8, 0}, {8, 9, kUnchanged}, {9, 10, 9}}},
        {"9 bytes: the run ends on the last position",
         kKey32,
         0,
         9,
         {{0, 8, 0}, {8, 9, kUnchanged}}},
        {"7 bytes", kKey32, 0, 7, {{0, 4, 0}, {4, 5, kUnchanged}, {5, 7, 5}}},
        {"5 bytes", kKey32, 0, 5, {{0, 4, 0}, {4, 5, kUnchanged}}},
        {"4 bytes, one at a time", kKey32, 0, 4, {{0, 4, 0}}},
        {"3 bytes", kKey32, 0, 3, {{0, 3, 0}}},
        {"1 byte", kKey32, 0, 1, {{0, 1, 0}}},
        {"40 bytes, 32-byte key",
         kKey32,
         0,
         40,
         {{0, 28, 0},
          {28, 29, kUnchanged},
          {29, 32, 29},
          {32, 36, 0},
          {36, 37, kUnchanged},
          {37, 40, 5}}},
        {"70 bytes, 33-byte key: key byte 32 never used",
         kKey33,
         0,
         70,
         {{0, 32, 0}, {32, 33, kUnchanged}, {33, 65, 0}, {65, 66, kUnchanged}, {66, 70, 0}}},
        {"20 bytes, 5-byte key file",
         "",
         5,
         20,
         {{0, 4, 0},
          {4, 5, kUnchanged},
          {5, 9, 0},
          {9, 10, kUnchanged},
          {10, 14, 0},
          {14, 15, kUnchanged},
          {15, 19, 0},
          {19, 20, kUnchanged}}},
        {"10 bytes, 4-byte key file", "", 4, 10, {{0, 4, 0}, {4, 8, 0}, {8, 10, 0}}},
        {"10 bytes, 3-byte key file", "", 3, 10, {{0, 3, 0}, {3, 6, 0}, {6, 9, 0}, {9, 10, 0}}},
        {"10 bytes, 2-byte key file",
         "",
         2,
         10,
         {{0, 2, 0}, {2, 4, 0}, {4, 6, 0}, {6, 8, 0}, {8, 10, 0}}},
        {"10 bytes, 1-byte key file",
         "",
         1,
         10,
         {{0, 1, 0},
          {1, 2, 0},
          {2, 3, 0},
          {3, 4, 0},
          {4, 5, 0},
          {5, 6, 0},
          {6, 7, 0},
          {7, 8, 0},
          {8, 9, 0},
          {9, 10, 0}}},
        {"100 bytes, empty key string: the default three times",
         "",
         0,
         100,
         {{0, 44, 0},
          {44, 45, kUnchanged},
          {45, 89, 0},
          {89, 90, kUnchanged},
          {90, 98, 0},
          {98, 99, kUnchanged},
          {99, 100, 9}}},
    };
    for (const PositionCase& c : cases) CheckPositions(c, kChunkSize);
}

// With a 32-byte key 31 positions are left at the start of a cycle, so the run is 28 bytes, byte
// 28 is passed over and bytes 29 to 31 go singly.
TEST_F(KeyStreamTest, LongInputWith32ByteKeyLeavesIndex28OfEveryCycle) {
    const std::uint32_t cycles = 5000;
    std::vector<Segment> segments;
    // Stops one cycle early: the table covers 4,999 of the 5,000 full cycles, and neither the last
    // one nor the 7 trailing bytes.
    for (std::uint64_t c = 0; c + 1 < cycles; ++c) {
        const std::uint64_t at = c * 32;
        segments.push_back({at, at + 28, 0});
        segments.push_back({at + 28, at + 29, kUnchanged});
        segments.push_back({at + 29, at + 32, 29});
    }
    CheckPositions({"long input, 32-byte key", kKey32, 0, cycles * 32 + 7, segments}, kChunkSize);
}

// The same counters hold for small chunk sizes; these scale the chunk-switch cases down.
TEST_F(KeyStreamTest, PositionsAroundADataChunkSwitchAtSmallChunkSize) {
    const std::uint32_t C = 100;  // a multiple of 4, like the real chunk size
    // A data chunk switch sends the key offset back to 0 but leaves the key position counting. In
    // the 160-byte case the position after the switch is 11, so 34 of 45 are left and the run is
    // 32 bytes. Two single bytes then meet key bytes 33 and 34 before the position reaches 45 and
    // the cycle starts again at input 135.
    const PositionCase cases[] = {
        // 100 = 2 * 45 + 10: the chunk ends 10 bytes into the third key cycle.
        {"110 bytes, 45-byte key",
         kKey45,
         0,
         110,
         {{90, 98, 0}, {98, 99, kUnchanged}, {99, 100, 9}, {100, 110, 0}}},
        {"160 bytes, 45-byte key: the key position keeps counting",
         kKey45,
         0,
         160,
         {{100, 132, 0}, {132, 133, kUnchanged}, {133, 135, 33}, {135, 160, 0}}},
        {"101 bytes, 32-byte key: single bytes up to the switch",
         kKey32,
         0,
         101,
         {{96, 100, 0}, {100, 101, 0}}},
    };
    for (const PositionCase& c : cases) CheckPositions(c, C);
}

// 24,999,975 is 555,555 cycles of 45, so 25 bytes of the chunk remain: a run of 24, then the
// unchanged byte falls on the chunk's last position. The key position goes on from 26 after the
// switch, leaving 19 and a run of 16, hence the unchanged byte at 25,000,016.
TEST_F(KeyStreamTest, PositionsAroundTheRealDataChunkSwitch) {
    const PositionCase cases[] = {
        {"25,000,010 bytes, 45-byte key",
         kKey45,
         0,
         25'000'010,
         {{24'999'975, 24'999'999, 0},
          {24'999'999, 25'000'000, kUnchanged},
          {25'000'000, 25'000'010, 0}}},
        {"25,000,100 bytes, 45-byte key",
         kKey45,
         0,
         25'000'100,
         {{25'000'000, 25'000'016, 0},
          {25'000'016, 25'000'017, kUnchanged},
          {25'000'017, 25'000'020, 17},
          {25'000'020, 25'000'064, 0},
          {25'000'064, 25'000'065, kUnchanged}}},
        {"25,000,001 bytes, 32-byte key",
         kKey32,
         0,
         25'000'001,
         {{24'999'968, 24'999'996, 0},
          {24'999'996, 24'999'997, kUnchanged},
          {24'999'997, 25'000'000, 29},
          {25'000'000, 25'000'001, 0}}},
    };
    for (const PositionCase& c : cases) CheckPositions(c, kChunkSize);
}

// Each switch reports 100 plus the whole percent of data finished, and the last chunk reports
// nothing. For 201 bytes in chunks of 100 that is 100 * 100 / 201 = 49, then 99. Data that ends
// exactly on a chunk boundary has no switch there, so 400 bytes give three values, not four.
TEST_F(KeyStreamTest, ProgressAtDataChunkSwitches) {
    struct Case {
        std::uint32_t chunkSize;
        std::uint32_t dataLength;
        std::vector<std::int32_t> progress;
    };
    const Case cases[] = {
        {100, 1, {}},
        {100, 100, {}},
        {100, 101, {199}},
        {100, 201, {149, 199}},
        {100, 400, {125, 150, 175}},
        {kChunkSize, 25'000'000, {}},
        {kChunkSize, 25'000'010, {199}},
        {kChunkSize, 50'000'001, {149, 199}},
    };
    for (const Case& c : cases) {
        Random random(c.dataLength);
        const Bytes input = random.Fill(c.dataLength);
        const auto fast = RunFast(input, TestKey::String(kKey45), c.chunkSize);
        EXPECT_EQ(fast.progress, c.progress) << c.dataLength << " at chunk " << c.chunkSize;
    }
}

// A key file of 1.2 chunks, all of it used (30,000,000 bytes at the real size): chunk 1, then
// the 0.2-chunk remainder, then chunks that are the remainder followed by the rest of chunk 1.
std::vector<Segment> LongKeySegments(std::uint64_t C, std::uint64_t r) {
    // C is the chunk size and r the remainder, so the key file must be C + r bytes long. The
    // offsets of 4 and 3 hold only when both are multiples of four: with C = 100 and r = 20 the
    // first run is 96 bytes and the remainder's is 16. The third refill asks for a full chunk
    // because the length wraps, but the file has ended, so only the remainder's 20 bytes at the
    // front of the buffer are new.
    return {
        {0, C - 4, 0},
        {C - 4, C - 3, kUnchanged},
        {C - 3, C, static_cast<std::int64_t>(C - 3)},
        {C, C + r - 4, static_cast<std::int64_t>(C)},
        {C + r - 4, C + r - 3, kUnchanged},
        {C + r - 3, C + r, static_cast<std::int64_t>(C + r - 3)},
        // The buffer now holds the remainder, then key bytes r to C - 1.
        {C + r, C + 2 * r, static_cast<std::int64_t>(C)},
        {C + 2 * r, 2 * C - 4, static_cast<std::int64_t>(r)},
        {2 * C - 4, 2 * C - 3, kUnchanged},
        {2 * C - 3, 2 * C, static_cast<std::int64_t>(C - r - 3)},
        // The key restarts at the buffer's front: the remainder's bytes again.
        {2 * C, 2 * C + r - 4, static_cast<std::int64_t>(C)},
        {2 * C + r - 4, 2 * C + r - 3, kUnchanged},
        {2 * C + r - 3, 2 * C + r, static_cast<std::int64_t>(C + r - 3)},
    };
}

// A key file of exactly two chunks: after the second the refill has length 0, and every later
// data chunk is combined with the second chunk from its front.
std::vector<Segment> ExactMultipleSegments(std::uint64_t C) {
    // With a key chunk length of 0, the positions left wrap to a huge number, so only the data
    // limits a run. The key position does not meet 0 again here, so there are no more refills, and
    // each data switch sends the key offset back to the front of the second chunk.
    return {
        {0, C - 4, 0},
        {C - 4, C - 3, kUnchanged},
        {C - 3, C, static_cast<std::int64_t>(C - 3)},
        {C, 2 * C - 4, static_cast<std::int64_t>(C)},
        {2 * C - 4, 2 * C - 3, kUnchanged},
        {2 * C - 3, 2 * C, static_cast<std::int64_t>(2 * C - 3)},
        {2 * C, 3 * C - 4, static_cast<std::int64_t>(C)},
        {3 * C - 4, 3 * C - 3, kUnchanged},
        {3 * C - 3, 3 * C, static_cast<std::int64_t>(2 * C - 3)},
        {3 * C, 3 * C + 10, static_cast<std::int64_t>(C)},
    };
}

// The key lengths must match the tables: 120 is C + r for r = 20, and 200 is two chunks. The 310
// bytes of data reach into a fourth data chunk, past the point where the key has run out.
TEST_F(KeyStreamTest, KeyFileLongerThanAChunkAtSmallChunkSize) {
    CheckPositions({"1.2-chunk key file", "", 120, 300, LongKeySegments(100, 20)}, 100);
    CheckPositions({"2-chunk key file", "", 200, 310, ExactMultipleSegments(100)}, 100);
}

TEST_F(KeyStreamTest, KeyFileOf30MillionBytes) {
    CheckPositions({"30,000,000-byte key file", "", 30'000'000, 3 * kChunkSize,
                    LongKeySegments(kChunkSize, 5'000'000)},
                   kChunkSize);
}

TEST_F(KeyStreamTest, KeyFileOfExactly50MillionBytes) {
    CheckPositions({"50,000,000-byte key file", "", 50'000'000, 3 * kChunkSize + 10,
                    ExactMultipleSegments(kChunkSize)},
                   kChunkSize);
}

// The whole output at the real chunk size, against the transcription.
TEST_F(KeyStreamTest, MatchesReferenceAtRealChunkSize) {
    struct Case {
        const char* name;
        std::uint32_t dataLength;
        std::uint32_t keyFileLength;  // 0: the default key string
        // Bytes the file holds beyond keyLength. They still matter: with a length of 25,000,003
        // the second key chunk is 3 bytes, the next length wraps to a full chunk, and that read
        // takes in the 1,000,000 extra bytes.
        std::uint64_t extraFileBytes;
    };
    const Case cases[] = {
        {"default key across two switches", 50'000'123, 0, 0},
        {"key file of one chunk and a little, lowered", 40'000'000, 25'000'003, 1'000'000},
        {"key file as long as the data", 60'000'000, 60'000'000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Random random(c.dataLength);
        const Bytes input = random.Fill(c.dataLength);
        TestKey key = TestKey::String("");
        if (c.keyFileLength > 0) {
            key = TestKey::File(random.Fill(c.keyFileLength + c.extraFileBytes));
            key.keyLength = c.keyFileLength;
        }
        const auto fast = RunFast(input, key, kChunkSize);
        const auto slow = RunReference(input, key, kChunkSize);
        ASSERT_EQ(fast.result, CombineResult::kOk);
        EXPECT_TRUE(fast.output == slow.output);
        EXPECT_EQ(fast.progress, slow.progress);
    }
}

// Random sizes, keys, chunk and piece sizes: the streaming combiner against the transcription.
TEST_F(KeyStreamTest, MatchesReferenceOnRandomCases) {
    // All rounds draw from this one generator, so a failing round can be reached only by running
    // those before it, and adding or removing a draw changes every later case.
    Random random(2026);
    for (int round = 0; round < 20000; ++round) {
        // Mostly tiny chunks, which make switches and refills frequent and often leave too few
        // positions for a four-byte run; one round in ten uses a larger chunk.
        const std::uint32_t C = round % 10 == 0 ? random.Between(41, 700) : random.Between(1, 40);
        const std::uint32_t dataLength = random.Between(0, 5 * C + 10);
        TestKey key;
        const std::uint32_t kind = random.Between(0, 9);
        if (kind < 4) {
            Bytes s = random.FillNonZero(random.Between(0, 70));
            key = TestKey::String(std::string(s.begin(), s.end()));
        } else {
            std::uint32_t keyLength = random.Between(1, 4 * C + 5);
            if (kind == 4)
                keyLength = C * random.Between(1, 4);  // exact multiples of a chunk
            std::uint64_t fileSize = keyLength;
            if (kind == 5)
                fileSize += random.Between(0, 2 * C);  // the key length was lowered
            if (kind == 6)
                fileSize = random.Between(0, keyLength);  // the file shrank
            key = TestKey::File(random.Fill(fileSize));
            key.keyLength = keyLength;
        }
        // Pieces may be larger than a chunk, so the combiner must give the same output whether a
        // piece or a chunk ends first.
        const std::uint32_t pieceSize = random.Between(1, 3 * C + 5);
        const Bytes input = random.Fill(dataLength);

        const auto fast = RunFast(input, key, C, pieceSize);
        // The transcription is not consulted here, since its short reads leave old buffer contents
        // in place and report no error. Empty data is excluded because it must succeed even with a
        // short key file.
        if (key.isFile && key.file.size() < key.keyLength && dataLength > 0) {
            // A file shorter than its key gives no output at all, never bytes it lacks.
            ASSERT_EQ(fast.result, CombineResult::kKeyReadFailed) << "round " << round;
            ASSERT_TRUE(fast.output.empty()) << "round " << round;
            continue;
        }
        const auto slow = RunReference(input, key, C);
        ASSERT_EQ(fast.result, CombineResult::kOk);
        ASSERT_TRUE(fast.output == slow.output)
            << "round " << round << ": chunk " << C << ", data " << dataLength << ", piece "
            << pieceSize << ", " << (key.isFile ? "key file " : "key string ")
            << (key.isFile ? key.keyLength : key.stringKey.size()) << " of " << key.file.size();
        ASSERT_EQ(fast.progress, slow.progress) << "round " << round;
    }
}

// Keys around the pattern's limits and chunks of realistic proportions.
TEST_F(KeyStreamTest, MatchesReferenceForLargerKeysAndChunks) {
    Random random(99);
    struct Case {
        std::uint32_t chunkSize;
        std::uint32_t keyLength;
        std::uint32_t dataLength;
    };
    const Case cases[] = {
        {100'000, 16'383, 250'000},  {100'000, 16'385, 250'000}, {100'000, 65'536, 250'000},
        {100'000, 65'537, 250'000},  {100'000, 99'999, 300'001}, {100'000, 100'001, 300'001},
        {100'000, 250'000, 310'000}, {4096, 599, 20'000},        {4096, 45, 20'000},
    };
    // The largest piece, 131,072 bytes, exceeds every chunk size in the table, while 1,000 divides
    // the 100,000-byte chunks evenly but not the 4,096-byte ones.
    for (const Case& c : cases) {
        for (std::uint32_t pieceSize : {1000u, 4096u, 131072u}) {
            const TestKey key = TestKey::File(random.Fill(c.keyLength));
            const Bytes input = random.Fill(c.dataLength);
            const auto fast = RunFast(input, key, c.chunkSize, pieceSize);
            ASSERT_TRUE(fast.output == RunReference(input, key, c.chunkSize).output)
                << "chunk " << c.chunkSize << ", key " << c.keyLength << ", data " << c.dataLength
                << ", piece " << pieceSize;
        }
    }
}

TEST_F(KeyStreamTest, NoDataWritesNothing) {
    const auto fast = RunFast({}, TestKey::String("x"), kChunkSize);
    EXPECT_EQ(fast.result, CombineResult::kOk);
    EXPECT_TRUE(fast.output.empty());
    EXPECT_TRUE(fast.progress.empty());
}

// A failed read or write stops the combiner: nothing is written after it.
TEST_F(KeyStreamTest, StopsAtTheFirstFailedReadOrWrite) {
    enum class Fault { kDataRead, kKeyRead, kWrite };
    struct Case {
        const char* name;
        Fault fault;
        int succeeding;
        std::uint32_t keyFileLength;  // 0: a key string
        CombineResult result;
        std::size_t written;
    };
    // Chunks of 100 in pieces of 30 are handled as 30, 30, 30 and 10, so four data reads finish a
    // chunk and the fifth failing leaves 100 bytes written. Two good writes make 60. A long key
    // file is read along with the data, so three good key reads allow 90 bytes, while a short one
    // is read before the first write and its failure leaves none.
    const std::uint32_t C = 100;
    const std::uint32_t P = 30;
    const Case cases[] = {
        {"first data read", Fault::kDataRead, 0, 0, CombineResult::kReadFailed, 0},
        {"data read in the second chunk", Fault::kDataRead, 4, 0, CombineResult::kReadFailed, 100},
        {"first write", Fault::kWrite, 0, 0, CombineResult::kWriteFailed, 0},
        {"third write", Fault::kWrite, 2, 0, CombineResult::kWriteFailed, 60},
        {"short key file read", Fault::kKeyRead, 0, 50, CombineResult::kKeyReadFailed, 0},
        {"long key file read", Fault::kKeyRead, 3, 250, CombineResult::kKeyReadFailed, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Random random(5);
        const Bytes input = random.Fill(350);
        const TestKey key = c.keyFileLength > 0 ? TestKey::File(random.Fill(c.keyFileLength))
                                                : TestKey::String(kKey45);
        test::MemoryIo io(input, key.isFile ? &key.file : nullptr);
        if (c.fault == Fault::kDataRead)
            io.FailDataReadsAfter(c.succeeding);
        if (c.fault == Fault::kKeyRead)
            io.FailKeyReadsAfter(c.succeeding);
        if (c.fault == Fault::kWrite)
            io.FailWritesAfter(c.succeeding);
        const StreamKey stream = test::ToStreamKey(key);
        // The workspace belongs to the caller, and its size depends on the key, chunk and piece
        // sizes, so the same three values must go to both calls.
        Bytes workspace(CombineWorkspaceSize(stream, C, P));
        EXPECT_EQ(CombineStream(io, stream, 350, C, P, workspace.data()), c.result);
        EXPECT_EQ(io.output.size(), c.written);
    }
}

}  // namespace
}  // namespace tandrix
