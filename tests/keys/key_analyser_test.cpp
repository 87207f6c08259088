#include "keys/key_analyser.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "keys/key_file.h"
#include "keys_fixture.h"
#include "platform/fault_injection.h"
#include "platform/files.h"
#include "ui/app_state.h"

namespace tandrix {
namespace {

using test::KeysTest;

constexpr char kCannotOpen[] = "Cannot open Keyfile";
constexpr char kVeryBad[] =
    "This file is a very bad keyfile. Usage is not recommended as it contains excessive "
    "repetition and/or blank sections.";
constexpr char kBad[] =
    "This file is a bad keyfile. If what you are encrypting is human readable, for example if "
    "it is a text file, the resultant file could still be partially readable. The built in key "
    "generator would probably produce a better keyfile.";
constexpr char kOk[] = "This file is OK to be used as a keyfile.";
constexpr char kGood[] =
    "This file is a good keyfile. It still has some repetitions and/or nulls in it, but for its "
    "size it is acceptable.";
constexpr char kExcellent[] =
    "The file will make an excellent keyfile. This is the best rating that Tandrix can give. "
    "However this tester is just a basic test.... See the ReadMe for more details.";

// The counting rule, one byte at a time.
ByteCounts ReferenceCounts(const std::string& bytes, std::uint8_t previous = 1) {
    ByteCounts counts;
    for (const char ch : bytes) {
        const auto c = static_cast<std::uint8_t>(ch);
        if (c == 0 && previous == 0) {
            ++counts.zeroPairs;
        } else if (c == previous) {
            ++counts.repeats;
        }
        counts.balance += c >= 128 ? 1u : 0xFFFFFFFFu;
        previous = c;
    }
    return counts;
}

void ExpectSameCounts(const ByteCounts& a, const ByteCounts& b) {
    EXPECT_EQ(a.zeroPairs, b.zeroPairs);
    EXPECT_EQ(a.repeats, b.repeats);
    EXPECT_EQ(a.balance, b.balance);
}

class KeyAnalyserTest : public KeysTest {};

TEST_F(KeyAnalyserTest, CountingMatchesTheByteRuleForEveryLengthAndStart) {
    std::mt19937 random(7);
    // Runs of zeros, runs of one value, values around 127/128, and noise.
    std::string bytes;
    while (bytes.size() < 5000) {
        const int kind = static_cast<int>(random() % 4);
        const std::size_t run = 1 + random() % 40;
        for (std::size_t i = 0; i < run; ++i) {
            switch (kind) {
                case 0:
                    bytes.push_back('\0');
                    break;
                case 1:
                    bytes.push_back('\x80');
                    break;
                case 2:
                    bytes.push_back(static_cast<char>(127 + random() % 2));
                    break;
                default:
                    bytes.push_back(static_cast<char>(random()));
                    break;
            }
        }
    }
    for (std::size_t start : {0u, 1u, 3u, 15u, 16u, 17u}) {
        for (std::size_t length = 0; length < 600; ++length) {
            for (std::uint8_t previous : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{0x80}}) {
                const std::string piece = bytes.substr(start, length);
                ByteCounts counts;
                std::uint8_t carried = previous;
                CountBytes(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size(),
                           &carried, &counts);
                SCOPED_TRACE(::testing::Message() << start << " " << length << " " << +previous);
                ExpectSameCounts(counts, ReferenceCounts(piece, previous));
                EXPECT_EQ(carried,
                          piece.empty() ? previous : static_cast<std::uint8_t>(piece.back()));
            }
        }
    }
    // Long enough that the lane counters are added up many times over.
    ByteCounts whole;
    std::uint8_t previous = 1;
    const std::string zeros(1'000'003, '\0');
    CountBytes(reinterpret_cast<const std::uint8_t*>(zeros.data()), zeros.size(), &previous,
               &whole);
    ExpectSameCounts(whole, ReferenceCounts(zeros));
}

TEST_F(KeyAnalyserTest, ScoresOfTheRatingExamples) {
    std::string cycle;
    for (int i = 0; i < 256; ++i) cycle.push_back(static_cast<char>(i));
    std::string cycles;
    for (int i = 0; i < 256; ++i) cycles += cycle;

    struct Case {
        const char* name;
        std::string bytes;
        std::uint32_t dataLength;
        std::uint32_t score;
        const char* message;
    };
    const Case cases[] = {
        {"1,000 zero bytes", std::string(1000, '\0'), 1000, 150, kGood},
        {"100,000 zero bytes", std::string(100000, '\0'), 100000, 120, kOk},
        {"1,000 bytes of 65", std::string(1000, 'A'), 1000, 120, kOk},
        {"3,000 zeros then 2,000 of 65 for 100,000",
         std::string(3000, '\0') + std::string(2000, 'A'), 100000, 0, kVeryBad},
        {"0 to 255 over and over", cycles, 65536, 270, kExcellent},
        {"one byte without an input", std::string(1, 'x'), 0, 160, kGood},
        {"a first byte of 1 is a repeat", std::string(1, '\x01'), 0, 160, kGood},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path("key.bin");
        WriteBytes(path, c.bytes);
        App().dataLength = c.dataLength;
        const KeyFileAssessment result = AssessKeyFile(path.c_str(), App().dataLength);
        EXPECT_TRUE(result.rated);
        EXPECT_EQ(result.size, c.bytes.size());
        EXPECT_EQ(result.score, c.score);
        EXPECT_STREQ(result.message, c.message);
    }
}

TEST_F(KeyAnalyserTest, ScoreRules) {
    struct Case {
        const char* name;
        std::uint32_t size;
        std::uint32_t dataLength;
        ByteCounts counts;
        std::uint32_t score;
    };
    const std::uint32_t minus5 = 0u - 5u;
    const Case cases[] = {
        // Base scores; the counts are chosen so that all three adjustments add 40 (e = 64).
        {"larger than the input", 16384, 16383, {0, 0, 0}, 160 + 120},
        {"as large as the input", 16384, 16384, {0, 0, 0}, 150 + 120},
        {"a quarter of the input", 16384, 65536, {0, 0, 0}, 150 + 120},
        {"below a quarter", 16383, 65536, {0, 0, 0}, 100 + 120},
        {"a sixteenth", 16384, 262144, {0, 0, 0}, 100 + 120},
        {"below a sixteenth", 16384, 262160, {0, 0, 0}, 50 + 120},
        // Bonus steps on the repeats (e = 64): below 16, below 32, below 64.
        {"repeats below a quarter", 16384, 0, {0, 15, 0}, 160 + 120},
        {"repeats at a quarter", 16384, 0, {0, 16, 0}, 160 + 80 + 30},
        {"repeats below a half", 16384, 0, {0, 31, 0}, 160 + 80 + 30},
        {"repeats at a half", 16384, 0, {0, 32, 0}, 160 + 80 + 20},
        {"repeats just below e", 16384, 0, {0, 63, 0}, 160 + 80 + 20},
        // Penalties: (f - e) / 64, capped.
        {"repeats at e", 16384, 0, {0, 64, 0}, 160 + 80},
        {"repeats 127 above e", 16384, 0, {0, 64 + 127, 0}, 160 + 80 - 1},
        {"repeats penalty capped at 30", 16384, 0, {0, 100000, 0}, 160 + 80 - 30},
        {"zero pairs penalty capped at 40", 16384, 0, {100000, 0, 0}, 160 + 80 - 40},
        // The balance's magnitude: negative values count by their size.
        {"balance of -5", 16384, 0, {0, 0, minus5}, 160 + 120},
        {"balance of -100 counts as 100", 16384, 0, {0, 0, 0u - 100u}, 160 + 80},
        {"balance of 2^30 is taken as it is", 1024, 0, {0, 0, 1u << 30}, 160 + 20 + 40 - 30},
        // A penalty never takes the score below 0.
        {"score stays at 0", 100, 100000, {100000, 100000, 100000}, 0},
        // Files below 256 bytes expect nothing: no bonus, penalty f / 64.
        {"tiny file", 100, 0, {0, 0, minus5 - 123}, 160 - 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScoreKeyFile(c.size, c.dataLength, c.counts), c.score) << c.name;
    }
}

TEST_F(KeyAnalyserTest, RatingBands) {
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0, kVeryBad}, {69, kVeryBad}, {70, kBad},   {104, kBad},       {105, kOk},
        {144, kOk},    {145, kGood},   {199, kGood}, {200, kExcellent}, {280, kExcellent},
    };
    for (const auto& [score, message] : cases) {
        EXPECT_STREQ(RatingMessage(score), message) << score;
    }
}

TEST_F(KeyAnalyserTest, PiecesAreCountedAsIfReadInOne) {
    // Bytes that never repeat and are never zero, except across the two piece boundaries: a
    // zero pair over the first, a repeat over the second.
    std::string bytes(2 * kAnalyserPiece + 5, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(1 + i % 251);
    bytes[kAnalyserPiece - 1] = '\0';
    bytes[kAnalyserPiece] = '\0';
    bytes[2 * kAnalyserPiece - 1] = '\x07';
    bytes[2 * kAnalyserPiece] = '\x07';
    const std::string path = Path("big.bin");
    WriteBytes(path, bytes);

    const KeyFileAssessment result = AssessKeyFile(path.c_str(), App().dataLength);
    ASSERT_TRUE(result.rated);
    const ByteCounts expected = ReferenceCounts(bytes);
    EXPECT_EQ(expected.zeroPairs, 1u);
    ExpectSameCounts(result.counts, expected);
}

// A file that cannot be opened says why in the system's words; one that opened but cannot be
// rated has no system failure to tell.
TEST_F(KeyAnalyserTest, AFileThatCannotBeOpenedCarriesTheSystemsReason) {
    const std::string empty = Path("empty.bin");
    WriteBytes(empty, "");
    const struct {
        const char* name;
        std::string path;
        int error;
    } cases[] = {
        {"missing", Path("missing.bin"), ENOENT},
        {"a folder", dir_, EISDIR},
        {"empty", empty, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const KeyFileAssessment result = AssessKeyFile(c.path.c_str(), App().dataLength);
        EXPECT_STREQ(result.message, kCannotOpen);
        EXPECT_EQ(result.reason.number, c.error);
    }
}

TEST_F(KeyAnalyserTest, FilesThatCannotBeRated) {
    const std::string empty = Path("empty.bin");
    WriteBytes(empty, "");
    const std::string held = Path("held.bin");
    WriteBytes(held, "some bytes");
    platform::HANDLE holder =
        platform::CreateFileA(held.c_str(), platform::GENERIC_READ, 0, platform::OPEN_EXISTING,
                              platform::FILE_ATTRIBUTE_NORMAL);
    ASSERT_NE(holder, platform::INVALID_HANDLE_VALUE);

    for (const std::string& path : {empty, Path("missing.bin"), dir_, held, std::string()}) {
        const KeyFileAssessment result = AssessKeyFile(path.c_str(), App().dataLength);
        EXPECT_FALSE(result.rated) << path;
        EXPECT_STREQ(result.message, kCannotOpen) << path;
    }
    platform::CloseHandle(holder);

    // Rated by the low 32 bits of its size, a key of 4 GiB + 40 bytes would count as 40 bytes.
    const std::string huge = Path("huge.bin");
    WriteBytes(huge, "");
    std::error_code error;
    std::filesystem::resize_file(huge, (1ull << 32) + 40, error);
    if (!error) {
        const KeyFileAssessment tooLarge = AssessKeyFile(huge.c_str(), App().dataLength);
        EXPECT_FALSE(tooLarge.rated);
        EXPECT_STREQ(tooLarge.message, kKeyTooLargeText);
        std::filesystem::remove(huge);
    }

    platform::faults::FailNth(platform::faults::Operation::Alloc, 1);
    const KeyFileAssessment result = AssessKeyFile(held.c_str(), App().dataLength);
    EXPECT_FALSE(result.rated);
    EXPECT_STREQ(result.message,
                 "Memory Allocation Error. Try closing a few programs and try again.");
    // The key file was closed again: it can be held once more.
    holder = platform::CreateFileA(held.c_str(), platform::GENERIC_READ, 0, platform::OPEN_EXISTING,
                                   platform::FILE_ATTRIBUTE_NORMAL);
    EXPECT_NE(holder, platform::INVALID_HANDLE_VALUE);
    platform::CloseHandle(holder);
}

}  // namespace
}  // namespace tandrix
