// The key statistics against a plain reference written here from the definitions ent and
// FIPS 140-2 give, bit by bit and byte by byte, and against values known in closed form.
#include "keys/key_statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "keys/key_analyser.h"
#include "platform/files.h"
#include "support/files.h"
#include "support/process_state_fixture.h"

namespace tandrix {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Expected results for one file. The last four counts are numbers of failing blocks out of blocks,
// and serial means something only while serialDefined is true.
struct Reference {
    double entropy = 0;
    double chiSquare = 0;
    double mean = 0;
    bool serialDefined = false;
    double serial = 0;
    double pi = 0;
    std::uint64_t blocks = 0;
    std::uint64_t monobit = 0;
    std::uint64_t poker = 0;
    std::uint64_t runs = 0;
    std::uint64_t longRun = 0;
};

// One 20,000-bit block, its bits most significant first, tested as FIPS 140-2 words it.
void ReferenceBlock(const std::uint8_t* block, Reference& r) {
    // Unpacking the whole block first lets the run search below cross byte borders without special
    // handling.
    std::vector<int> bits;
    for (std::size_t i = 0; i < 2500; ++i)
        for (int b = 7; b >= 0; --b) bits.push_back((block[i] >> b) & 1);
    int ones = 0;
    for (const int bit : bits) ones += bit;
    // Both limits fail themselves: 9725 ones is a failure, 9726 passes.
    if (!(ones > 9725 && ones < 10275))
        ++r.monobit;

    // The block splits into 5000 groups of four bits, and f counts how often each of the 16 values
    // occurs.
    double f[16] = {};
    for (std::size_t i = 0; i < bits.size(); i += 4)
        ++f[bits[i] * 8 + bits[i + 1] * 4 + bits[i + 2] * 2 + bits[i + 3]];
    double squares = 0;
    for (const double c : f) squares += c * c;
    // Too even fails as well as too uneven. If each value came 312.5 times, squares would be
    // 1,562,500 and x would be 0, below 2.16; a block of zeros gives 16/5000 * 25,000,000 - 5000 =
    // 75,000.
    const double x = 16.0 / 5000.0 * squares - 5000.0;
    if (!(x > 2.16 && x < 46.17))
        ++r.poker;

    int counts[2][7] = {};
    int longest = 0;
    std::size_t i = 0;
    // Each pass takes one maximal run and jumps to its end, so every bit belongs to exactly one
    // run, and the last run is closed by the end of the block.
    while (i < bits.size()) {
        std::size_t j = i;
        while (j < bits.size() && bits[j] == bits[i]) ++j;
        const int length = static_cast<int>(j - i);
        longest = std::max(longest, length);
        // Runs of six bits and more share column 6, while longest keeps the true length for the
        // long-run test.
        ++counts[bits[i]][std::min(length, 6)];
        i = j;
    }
    // Column 0 is a filler, so that a run's length is its index; the limits themselves still pass.
    const int low[7] = {0, 2315, 1114, 527, 240, 103, 103};
    const int high[7] = {0, 2685, 1386, 723, 384, 209, 209};
    // A block counts as one failure however many of its twelve run counts are out of range.
    bool runsPass = true;
    for (int bit = 0; bit < 2; ++bit)
        for (int l = 1; l <= 6; ++l)
            if (counts[bit][l] < low[l] || counts[bit][l] > high[l])
                runsPass = false;
    if (!runsPass)
        ++r.runs;
    if (longest >= 26)
        ++r.longRun;
}

// ent's own steps, one byte at a time.
Reference ComputeReference(const Bytes& data) {
    Reference r;
    // Needs at least one byte, because n divides the counts below.
    const double n = static_cast<double>(data.size());
    double counts[256] = {};
    for (const std::uint8_t b : data) ++counts[b];
    double sum = 0;
    for (int v = 0; v < 256; ++v) {
        const double p = counts[v] / n;
        // A value that does not occur adds nothing; without this check 0 times an infinite
        // logarithm would turn the entropy into NaN.
        if (p > 0)
            r.entropy += p * std::log2(1 / p);
        // The expected count may be a fraction. For a single byte it is 1/256, and the 256 terms
        // add up to 255.
        const double e = n / 256;
        r.chiSquare += (counts[v] - e) * (counts[v] - e) / e;
        sum += v * counts[v];
    }
    r.mean = sum / n;

    long double t1 = 0, t2 = 0, t3 = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const long double u = data[i];
        // The last byte is paired with the first, so there are as many pairs as bytes; a file of
        // one byte pairs with itself.
        t1 += u * data[(i + 1) % data.size()];
        t2 += u;
        t3 += u * u;
    }
    // Zero when all bytes are equal, where the coefficient would be 0/0. The single byte 200 gives
    // 1 * 40,000 - 200 * 200 = 0.
    const long double denominator = n * t3 - t2 * t2;
    r.serialDefined = denominator != 0;
    if (r.serialDefined)
        r.serial = static_cast<double>((n * t1 - t2 * t2) / denominator);

    // Already squared, so the test below needs no root. The coordinates are 24-bit whole numbers
    // and their squares add up to less than 2^49, which a double holds exactly, so points on the
    // border are decided without rounding.
    const double radius = std::pow(std::pow(256.0, 3) - 1, 2.0);
    std::uint64_t points = 0, inside = 0;
    // Six bytes make one point, three for each coordinate, and a shorter rest is dropped: 50,003
    // bytes give 8,333 points and leave 5 bytes.
    for (std::size_t i = 0; i + 6 <= data.size(); i += 6) {
        double x = 0, y = 0;
        for (int j = 0; j < 3; ++j) {
            x = x * 256 + data[i + j];
            y = y * 256 + data[i + 3 + j];
        }
        ++points;
        if (x * x + y * y <= radius)
            ++inside;
    }
    // The share of points inside the quarter circle is pi/4. Without a full group the 0 is a
    // placeholder, which the comparison skips.
    r.pi = points > 0 ? 4.0 * static_cast<double>(inside) / static_cast<double>(points) : 0;

    // Only whole blocks are tested: 50,003 bytes give 20 blocks, and the last 3 bytes are left
    // out.
    for (std::size_t i = 0; i + 2500 <= data.size(); i += 2500) {
        ++r.blocks;
        ReferenceBlock(data.data() + i, r);
    }
    return r;
}

// The same seed gives the same bytes on each run. The seed must not be 0, since the shifts and
// xors would then keep x at 0.
Bytes Random(std::size_t size, std::uint64_t seed) {
    Bytes bytes(size);
    std::uint64_t x = seed;
    for (std::uint8_t& b : bytes) {
        // xorshift64*, whose high bits pass these tests.
        x ^= x >> 12;
        x ^= x << 25;
        x ^= x >> 27;
        // The product is output only; x itself goes on to the next step unmultiplied.
        b = static_cast<std::uint8_t>((x * 0x2545F4914F6CDD1Dull) >> 56);
    }
    return bytes;
}

Bytes Text(std::size_t size) {
    const std::string line =
        "The quarterly figures show the northern office ahead of plan, while the harbour "
        "branch still waits for its new cranes.\r\n";
    Bytes bytes;
    while (bytes.size() < size) bytes.insert(bytes.end(), line.begin(), line.end());
    // Whole lines were appended until the size was reached or passed, so the last one is cut to
    // fit.
    bytes.resize(size);
    return bytes;
}

Bytes Counter(std::size_t size) {
    Bytes bytes(size);
    // The cast wraps after 255. With 3,000,001 bytes the last value is 192, so 0 to 192 occur once
    // more than the rest.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i);
    return bytes;
}

class KeyStatisticsTest : public test::TempFolderTest {
  public:
    KeyStatisticsTest() : TempFolderTest("statistics") {}

    // Writes the data as key.bin, replacing what an earlier call wrote, and sums it through an
    // open file. The file stays in the folder afterwards, which a later test relies on. The checks
    // are EXPECT because ASSERT cannot be used in a function that returns a value.
    KeyByteSums Sum(const Bytes& data, unsigned threads) {
        const std::string path = WriteInFolder("key.bin", std::string(data.begin(), data.end()));
        platform::File::Opened opened = platform::File::Open(
            path, platform::FileAccess::kRead, platform::FileSharing::kExclusive,
            platform::FileDisposition::kOpenExisting);
        EXPECT_TRUE(opened.ok());
        KeyByteSums sums;
        EXPECT_EQ(SumKeyFile(opened.file, data.size(), threads, sums), KeySumsRead::kOk);
        return sums;
    }
};

// The tolerance is relative for large values and absolute below 1: a chi-square of 7,650,000 may
// be off by 0.00765, a correlation near 0 by 1e-9.
void ExpectNear(double got, double want, const char* what) {
    EXPECT_NEAR(got, want, 1e-9 * std::max(1.0, std::fabs(want))) << what;
}

// A file the analyser cannot rate is refused before anything is summed; tandrix-cli's analyse
// then says why as the window does.
TEST_F(KeyStatisticsTest, OnlyARateableFileIsSummed) {
    const struct {
        const char* name;
        std::string path;
        KeySumsRead read;
        std::uint64_t size;
    } cases[] = {
        {"ten bytes", WriteInFolder("ten.bin", "0123456789"), KeySumsRead::kOk, 10},
        {"empty", WriteInFolder("empty.bin", ""), KeySumsRead::kRefused, 0},
        {"missing", Path("missing.bin"), KeySumsRead::kRefused, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyByteSums sums;
        EXPECT_EQ(SumKeyFileAt(c.path.c_str(), 2, sums), c.read);
        // A refused file must leave the size at 0.
        EXPECT_EQ(sums.size, c.size);
    }
}

TEST_F(KeyStatisticsTest, MatchTheReferenceOnFixtureFiles) {
    struct Case {
        const char* name;
        Bytes data;
    };
    const std::vector<Case> cases = {
        {"all zeros", Bytes(30'000, 0)},
        {"a counter over several pieces", Counter(3'000'001)},
        {"text", Text(123'457)},
        {"random, partial last block and group", Random(50'003, 42)},
        {"random over several pieces", Random(2'600'000, 7)},
        {"one byte", Bytes{200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reference want = ComputeReference(c.data);
        // One reference serves both thread counts, so the way the work is divided must not show in
        // any result.
        for (const unsigned threads : {1u, 8u}) {
            SCOPED_TRACE(threads);
            const KeyByteSums sums = Sum(c.data, threads);
            const KeyStatistics got = ComputeKeyStatistics(sums);
            EXPECT_EQ(sums.size, c.data.size());
            ExpectNear(got.entropy, want.entropy, "entropy");
            ExpectNear(got.chiSquare, want.chiSquare, "chi-square");
            ExpectNear(got.mean, want.mean, "mean");
            EXPECT_EQ(got.serialDefined, want.serialDefined);
            if (want.serialDefined)
                ExpectNear(got.serialCorrelation, want.serial, "serial correlation");
            // Checked against the size directly: one group of six bytes is the least that gives a
            // point.
            EXPECT_EQ(got.monteCarloDefined, c.data.size() >= 6);
            if (got.monteCarloDefined)
                ExpectNear(got.monteCarloPi, want.pi, "pi");
            EXPECT_EQ(sums.fipsBlocks, want.blocks);
            EXPECT_EQ(sums.monobitFailures, want.monobit);
            EXPECT_EQ(sums.pokerFailures, want.poker);
            EXPECT_EQ(sums.runsFailures, want.runs);
            EXPECT_EQ(sums.longRunFailures, want.longRun);
        }
    }
}

// Values that follow from the files' shapes alone.
TEST_F(KeyStatisticsTest, KnownValuesOfRegularFiles) {
    const KeyStatistics zeros = ComputeKeyStatistics(Sum(Bytes(30'000, 0), 4));
    EXPECT_EQ(zeros.entropy, 0);
    // One value holds all n bytes and the other 255 none, which makes the sum exactly 255 * n.
    EXPECT_NEAR(zeros.chiSquare, 255.0 * 30'000, 1e-6);
    EXPECT_EQ(zeros.mean, 0);
    EXPECT_FALSE(zeros.serialDefined);
    // Every point is (0, 0) and so lies inside the circle.
    EXPECT_EQ(zeros.monteCarloPi, 4);
    const KeyByteSums zeroSums = Sum(Bytes(30'000, 0), 4);
    // 30,000 / 2,500 = 12 blocks, each without a single one bit and with one run of 20,000 bits.
    EXPECT_EQ(zeroSums.fipsBlocks, 12u);
    EXPECT_EQ(zeroSums.monobitFailures, 12u);
    EXPECT_EQ(zeroSums.longRunFailures, 12u);

    // Every byte value equally often: eight bits per byte, no deviation at all.
    const KeyStatistics counter = ComputeKeyStatistics(Sum(Counter(256 * 4096), 4));
    EXPECT_NEAR(counter.entropy, 8, 1e-12);
    EXPECT_NEAR(counter.chiSquare, 0, 1e-9);
    // With no deviation, the whole distribution lies above the statistic.
    EXPECT_NEAR(counter.chiSquareP, 1, 1e-12);
    EXPECT_NEAR(counter.mean, 127.5, 1e-12);

    // A random file is near the ideal values.
    const KeyStatistics random = ComputeKeyStatistics(Sum(Random(4'000'000, 3), 4));
    EXPECT_GT(random.entropy, 7.999);
    // About five standard errors: a uniform byte deviates by about 73.9, and 73.9 /
    // sqrt(4,000,000) is about 0.037.
    EXPECT_NEAR(random.mean, 127.5, 0.2);
    EXPECT_NEAR(random.serialCorrelation, 0, 0.002);
    EXPECT_LT(random.monteCarloError, 0.5);
    EXPECT_GT(random.chiSquareP, 0.001);
}

// The upper tail for even degrees of freedom has a finite closed form:
// Q = exp(-x/2) * sum over k < df/2 of (x/2)^k / k!.
TEST_F(KeyStatisticsTest, ChiSquareTailMatchesTheClosedForm) {
    struct Case {
        double x;
        int df;
    };
    for (const Case c : std::vector<Case>{{0.5, 2},
                                          {3, 2},
                                          {1, 4},
                                          {9, 4},
                                          {10, 20},
                                          {30, 20},
                                          {200, 254},
                                          {254, 254},
                                          {300, 254},
                                          {400, 254}}) {
        SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.df));
        // Each term comes from the one before it, so no power or factorial is computed on its own.
        // For x = 9 and df = 4 the sum is 1 + 4.5 = 5.5, and the tail exp(-4.5) * 5.5 is about
        // 0.061; for df = 2 the loop does not run.
        double term = 1;
        double sum = 1;
        for (int k = 1; k < c.df / 2; ++k) {
            term *= c.x / 2 / k;
            sum += term;
        }
        const double want = std::exp(-c.x / 2 + std::log(sum));
        EXPECT_NEAR(ChiSquareUpperTail(c.x, c.df), want, 1e-10 + 1e-9 * want);
    }
}

// The analyser's own counts come out as the window's analyser counts them.
TEST_F(KeyStatisticsTest, WindowCountsAreTheAnalysersOwn) {
    for (const Bytes& data : {Bytes(25'000'123, 0), Text(11'000'000), Random(1'050'001, 5)}) {
        const KeyByteSums sums = Sum(data, 8);
        // Reads the key.bin that Sum has just written, so it must come after that call.
        const KeyFileAssessment window = AssessKeyFile(Path("key.bin").c_str(), 0);
        ASSERT_TRUE(window.rated);
        EXPECT_EQ(sums.windowCounts.zeroPairs, window.counts.zeroPairs);
        EXPECT_EQ(sums.windowCounts.repeats, window.counts.repeats);
        EXPECT_EQ(sums.windowCounts.balance, window.counts.balance);
    }
}

// Runs about the long-run limit, of either bit value, at every alignment within a byte and
// against both ends of the block.
TEST_F(KeyStatisticsTest, FipsBlockLongRunLimit) {
    for (const int bit : {0, 1}) {
        // 25 is the longest run that passes and 26 the shortest that fails.
        for (const int run : {25, 26, 27, 40}) {
            // The starts from 797 to 804 cover all eight bit positions around the byte border at
            // 800; 0 and 20000 - run put the run against the block's two ends.
            for (const int start : {0, 1, 797, 798, 799, 800, 801, 802, 803, 804, 20000 - run}) {
                SCOPED_TRACE(std::to_string(bit) + " " + std::to_string(run) + " " +
                             std::to_string(start));
                // The fixed seed gives every case the same background, so only the planted run and
                // its neighbours differ.
                const Bytes random = Random(2500, 11);
                std::vector<int> bits;
                for (const std::uint8_t b : random)
                    for (int i = 7; i >= 0; --i) bits.push_back((b >> i) & 1);
                // The neighbours get the opposite bit, here and after the run; a random equal bit
                // would lengthen a run of 25 to 26 and change the expected result.
                if (start > 0)
                    bits[start - 1] = 1 - bit;
                for (int i = 0; i < run; ++i) bits[start + i] = bit;
                if (start + run < 20000)
                    bits[start + run] = 1 - bit;
                Bytes block(2500);
                for (std::size_t i = 0; i < block.size(); ++i) {
                    std::uint8_t v = 0;
                    // Packs the bits back with the first one highest, the order in which they were
                    // unpacked.
                    for (int j = 0; j < 8; ++j)
                        v = static_cast<std::uint8_t>(v << 1 | bits[i * 8 + j]);
                    block[i] = v;
                }
                Reference want;
                ReferenceBlock(block.data(), want);
                // Checks the reference itself first, which also shows that the background brings
                // no long run of its own.
                EXPECT_EQ(want.longRun, run >= 26 ? 1u : 0u);
                const FipsBlockResult got = TestFipsBlock(block.data());
                // The result's flags are true for a passed test, while the reference counts
                // failures, hence the negation.
                EXPECT_EQ(!got.longRun, want.longRun == 1);
                EXPECT_EQ(!got.monobit, want.monobit == 1);
                EXPECT_EQ(!got.poker, want.poker == 1);
                EXPECT_EQ(!got.runs, want.runs == 1);
            }
        }
    }
}

}  // namespace
}  // namespace tandrix
