// analyse prints the window's sentence and score for a key, against the input --for names,
// and its JSON object says the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "keys/key_analyser.h"

namespace tandrix::test {
namespace {

// Writes key files with known contents, runs the analyse command on them through Cli and compares
// its output with fixed scores, verdicts and file names. Keys are run as text and again with
// --json, so that the two forms are held to the same result. The rating sentence is taken from
// RatingMessage in the key analyser, which ties the program's wording to that function, while the
// scores are written out here.
class CliAnalyseTest : public CliTest {};

TEST_F(CliAnalyseTest, SentenceAndScoreAreTheWindows) {
    struct Case {
        const char* name;
        std::string key;
        std::size_t inputSize;  // 0: no --for
        std::uint32_t score;
    };
    std::string counter;
    // 256 rounds of 256 values make 65,536 bytes in which each value occurs 256 times.
    for (int round = 0; round < 256; ++round)
        for (int v = 0; v < 256; ++v) counter += static_cast<char>(v);
    // Content and input size both count: zeros as long as their input score 150 at 1,000 bytes but
    // 120 at 100,000. The 5,000-byte key of the fourth row faces an input 20 times its length and
    // scores 0.
    const std::vector<Case> cases = {
        {"1,000 zeros", std::string(1000, '\0'), 1000, 150},
        {"100,000 zeros", std::string(100'000, '\0'), 100'000, 120},
        {"1,000 of 65", std::string(1000, 'A'), 1000, 120},
        {"zeros then 65", std::string(3000, '\0') + std::string(2000, 'A'), 100'000, 0},
        {"every byte value in order", counter, counter.size(), 270},
        {"one byte, no input", "x", 0, 160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(Path("key.bin"), c.key);
        std::vector<std::string> args = {"analyse", Path("key.bin")};
        if (c.inputSize > 0) {
            WriteBytes(Path("input.bin"), std::string(c.inputSize, 'i'));
            args.insert(args.end(), {"--for", Path("input.bin")});
        }
        const ProgramRun text = Cli(args);
        ASSERT_EQ(text.status, 0) << text.err;
        const std::vector<std::string> lines = Lines(text.out);
        // Stops the test here when lines are missing, since the checks below index up to lines[2].
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[0].rfind("Statistics: ", 0), 0u) << lines[0];
        EXPECT_EQ(lines[1], RatingMessage(c.score));
        EXPECT_EQ(lines[2].rfind("Score: " + std::to_string(c.score) + " of 280", 0), 0u)
            << lines[2];

        args.push_back("--json");
        const ProgramRun json = Cli(args);
        ASSERT_EQ(json.status, 0) << json.err;
        // The comma closes the number, so an expected 15 would not match a printed 150.
        EXPECT_NE(json.out.find("\"score\":" + std::to_string(c.score) + ","), std::string::npos)
            << json.out;
        EXPECT_NE(json.out.find(std::string("\"rating\":\"") + RatingMessage(c.score) + "\""),
                  std::string::npos);
        // One newline in the whole output means the object stands on a single line.
        EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '\n'), 1);
    }
}

// The verdict of the statistics comes before the window's sentence, which rates a ramp of
// every byte value as excellent all the same.
TEST_F(CliAnalyseTest, TheVerdictOfTheStatisticsComesFirst) {
    std::string ramp;
    // 1,024 rounds make 262,144 bytes. A FIPS 140-2 block is 20,000 bits, or 2,500 bytes, which
    // gives the 104 full blocks of the verdict and leaves 2,144 bytes over.
    for (int round = 0; round < 1024; ++round)
        for (int v = 0; v < 256; ++v) ramp += static_cast<char>(v);
    struct Case {
        const char* name;
        std::string key;
        std::string verdict;
        const char* json;
    };
    const std::string aes = ReadBytes(std::string(TANDRIX_FIXTURES) + "/aes128-ctr-stream.bin");
    // A ramp is too even: each value occurs equally often, so chi-square is 0 and p is 1.0000. The
    // 512-byte ramp has no full block, so its failure shows that a p this high fails by itself.
    const Case cases[] = {
        {"AES-CTR", aes,
         "Statistics: passes the statistical tests: chi-square p = 0.3281, FIPS 140-2 failures 0 "
         "of 104 blocks",
         "\"statistically_random\":true"},
        {"a ramp", ramp,
         "Statistics: fails the statistical tests: chi-square p = 1.0000, FIPS 140-2 failures 68 "
         "of 104 blocks",
         "\"statistically_random\":false"},
        // Below a full block chi-square alone judges.
        {"too small for a block", aes.substr(0, 100),
         "Statistics: passes the statistical tests: chi-square p = 0.5187, no full FIPS 140-2 "
         "block",
         "\"statistically_random\":true"},
        {"a ramp too small for a block", ramp.substr(0, 512),
         "Statistics: fails the statistical tests: chi-square p = 1.0000, no full FIPS 140-2 "
         "block",
         "\"statistically_random\":false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(Path("key.bin"), c.key);
        const ProgramRun text = Cli({"analyse", Path("key.bin")});
        // A key that fails the statistics is still a successful run with status 0; the verdict is
        // in the text alone.
        ASSERT_EQ(text.status, 0) << text.err;
        EXPECT_EQ(Lines(text.out)[0], c.verdict);
        const ProgramRun json = Cli({"analyse", Path("key.bin"), "--json"});
        EXPECT_NE(json.out.find(c.json), std::string::npos) << json.out;
    }
}

// A file name is bytes, JSON text is UTF-8: a byte of no UTF-8 character is given as U+FFFD,
// so that the object stays one a JSON reader takes; every UTF-8 character stays as it is.
TEST_F(CliAnalyseTest, JsonOfANameThatIsNoUtf8IsStillJson) {
    struct Case {
        std::string name;
        std::string shown;
    };
    // A lone lead byte such as c3 before the dot gives one U+FFFD and the dot is kept. The bytes
    // ed a0 80 would encode a surrogate, which UTF-8 excludes, so each of the three is replaced.
    // The last name holds characters of two, three and four bytes and passes unchanged.
    for (const Case& c : std::vector<Case>{{"k\xff.bin", "k\\ufffd.bin"},
                                           {"k\xc3.bin", "k\\ufffd.bin"},
                                           {"k\xed\xa0\x80.bin", "k\\ufffd\\ufffd\\ufffd.bin"},
                                           {"k\xc3\xa9\xe2\x82\xac\xf0\x9f\x94\x91.bin",
                                            "k\xc3\xa9\xe2\x82\xac\xf0\x9f\x94\x91.bin"}}) {
        SCOPED_TRACE(c.shown);
        WriteBytes(Path(c.name), "some key bytes");
        const ProgramRun run = Cli({"analyse", Path(c.name), "--json"});
        ASSERT_EQ(run.status, 0) << run.err;
        // Compares from the start of the output through the closing quote and comma, so the whole
        // path has to match and file has to be the first member.
        EXPECT_EQ(run.out.rfind("{\"file\":\"" + Path(c.shown) + "\",", 0), 0u) << run.out;
    }
}

}  // namespace
}  // namespace tandrix::test
