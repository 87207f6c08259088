// The verdict of a key file's statistics: random bytes pass, and what the analyser's score
// rates as excellent without being random (a ramp, a repeated pattern) fails, as do zeros and
// text.
#include "keys/key_verdict.h"

#include <gtest/gtest.h>

#include <string>

#include "support/files.h"
#include "support/process_state_fixture.h"

namespace tandrix {
namespace {

class KeyVerdictTest : public test::TempFolderTest {
  public:
    KeyVerdictTest() : TempFolderTest("verdict") {}
    // Sums come first because the statistics are computed from them; the judge takes both, as the
    // block counts stand in the sums and the chi-square probability in the statistics.
    KeyVerdict Judge(const std::string& path) const {
        KeyByteSums sums;
        // EXPECT and not ASSERT, since a fatal assertion cannot return from a method that gives a
        // value; after a failed read the test is marked failed and judging still runs.
        EXPECT_EQ(SumKeyFileAt(path.c_str(), 2, sums), KeySumsRead::kOk);
        return JudgeKeyStatistics(sums, ComputeKeyStatistics(sums));
    }
};

// Appends whole patterns until size is reached, then cuts the surplus, so the last copy may be
// partial. The pattern must not be empty, or the loop would never end for a size above zero.
std::string Repeated(const std::string& pattern, std::size_t size) {
    std::string bytes;
    while (bytes.size() < size) bytes += pattern;
    return bytes.substr(0, size);
}

TEST_F(KeyVerdictTest, RandomBytesPassAndPatternsFail) {
    std::string ramp;
    for (int v = 0; v < 256; ++v) ramp += static_cast<char>(v);
    const std::string english =
        "It was the best of times, it was the worst of times, it was the age of wisdom, it "
        "was the age of foolishness, it was the epoch of belief, it was the epoch of "
        "incredulity, it was the season of Light, it was the season of Darkness.\n";
    struct Case {
        const char* what;
        std::string bytes;
        bool random;
        bool chiSquareFails;
        bool fipsFails;
    };
    // A FIPS block is 20000 bits, or 2500 bytes, so the cases of 2000 and 2048 bytes hold none and
    // expect no FIPS failure. The long ramp has each byte value exactly 1024 times, too even for
    // chance, so chi-square fails it too.
    const Case cases[] = {
        // The AES-128-CTR stream of the key 000102...0f from a zero counter, 256 KiB.
        {"AES-CTR", test::ReadBytes(std::string(TANDRIX_FIXTURES) + "/aes128-ctr-stream.bin"), true,
         false, false},
        {"AES-CTR too small for a block",
         test::ReadBytes(std::string(TANDRIX_FIXTURES) + "/aes128-ctr-stream.bin").substr(0, 2000),
         true, false, false},
        {"a byte ramp", Repeated(ramp, 262144), false, true, true},
        {"a byte ramp too small for a block", Repeated(ramp, 2048), false, true, false},
        {"55 AA", Repeated("\x55\xaa", 262144), false, true, true},
        {"zeros", std::string(262144, '\0'), false, true, true},
        {"English text", Repeated(english, 262144), false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.bytes.empty());
        WriteBytes(Path("key.bin"), c.bytes);
        const KeyVerdict verdict = Judge(Path("key.bin"));
        EXPECT_EQ(verdict.random, c.random);
        EXPECT_EQ(verdict.chiSquareFails, c.chiSquareFails);
        EXPECT_EQ(verdict.fipsFails, c.fipsFails);
    }
}

// The thresholds themselves, on sums made up for them.
TEST(KeyVerdictThresholdTest, ChiSquareTailsAndTheShareOfFailedBlocks) {
    struct Case {
        double p;
        std::uint64_t blocks;
        std::uint64_t failed;
        bool random;
    };
    // Both limits include their edge: 10 failed blocks of 1000 are one percent and pass, 11 do
    // not; p passes at 0.0001 and 0.9999 and fails just beyond. Having no blocks is no failure in
    // itself.
    const Case cases[] = {
        {0.5, 100, 1, true},    {0.5, 100, 2, false},     {0.5, 1000, 10, true},
        {0.5, 1000, 11, false}, {0.00009, 0, 0, false},   {0.0001, 0, 0, true},
        {0.9999, 100, 0, true}, {0.99991, 100, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p << " " << c.failed << "/" << c.blocks);
        KeyByteSums sums;
        sums.fipsBlocks = c.blocks;
        sums.fipsFailedBlocks = c.failed;
        KeyStatistics stats;
        stats.chiSquareP = c.p;
        EXPECT_EQ(JudgeKeyStatistics(sums, stats).random, c.random);
    }
}

}  // namespace
}  // namespace tandrix
