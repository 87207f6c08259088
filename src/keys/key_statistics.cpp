#include "keys/key_statistics.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "keys/fips_runs.h"
#include "keys/monte_carlo.h"
#include "platform/buffer.h"
#include "platform/file.h"
#include "platform/thread.h"

namespace tandrix {

namespace {

// A piece is a whole number of FIPS blocks and of Monte Carlo groups, so that neither ever
// spans two pieces, and small enough to stay in a processor's cache.
constexpr std::size_t kPieceBytes = 420 * kFipsBlockBytes;
static_assert(kPieceBytes % kMonteCarloGroup == 0);

// FIPS 140-2 (as amended by its change notices) limits for a 20,000-bit block.
constexpr std::uint32_t kMonobitLow = 9725;
constexpr std::uint32_t kMonobitHigh = 10275;
// The poker statistic X = 16 / 5000 * sum(f^2) - 5000 must lie strictly between 2.16 and
// 46.17; times 5000 that is 16 * sum(f^2) - 25,000,000 between 10,800 and 230,850.
constexpr std::int64_t kPokerLow = 10'800;
constexpr std::int64_t kPokerHigh = 230'850;
constexpr std::uint32_t kRunLimits[6][2] = {{2315, 2685}, {1114, 1386}, {527, 723},
                                            {240, 384},   {103, 209},   {103, 209}};
constexpr int kLongRun = 26;

static_assert(kFipsRunBytes == kFipsBlockBytes);

// Whether the stretch of bytes equal to block[at] (0 or 255, and so one bit value) that holds
// at and at + 1 lies in a run of kLongRun bits or more: its whole bytes, the low bits of the
// byte before it and the high bits of the byte after it that have the same value.
bool LongRunThrough(const std::uint8_t* block, std::size_t at) {
    const std::uint8_t flat = block[at];
    std::size_t first = at;
    while (first > 0 && block[first - 1] == flat) --first;
    std::size_t last = at + 1;
    while (last + 1 < kFipsBlockBytes && block[last + 1] == flat) ++last;
    int length = static_cast<int>(8 * (last - first + 1));
    if (first > 0) {
        const unsigned differ = static_cast<std::uint8_t>(block[first - 1] ^ flat);
        length += differ == 0 ? 8 : __builtin_ctz(differ);
    }
    if (last + 1 < kFipsBlockBytes) {
        const unsigned differ = static_cast<std::uint8_t>(block[last + 1] ^ flat);
        length += differ == 0 ? 8 : __builtin_clz(differ) - 24;
    }
    return length >= kLongRun;
}

// Whether the block has two bytes in a row, both 0 or both 255. A loop the compiler
// vectorises; such a pair is rare in a key, so the word-at-a-time search below seldom runs.
bool HasFlatPair(const std::uint8_t* block) {
    std::uint8_t found = 0;
    for (std::size_t i = 0; i + 1 < kFipsBlockBytes; ++i) {
        const std::uint8_t b = block[i];
        // b + 1 wraps to 0 for 255, so 0 and 255 are the values where it is below 2.
        found |=
            static_cast<std::uint8_t>((b == block[i + 1]) & (static_cast<std::uint8_t>(b + 1) < 2));
    }
    return found != 0;
}

// A run of 26 bits or more holds two whole bytes in a row, both 0 or both 255: such pairs
// are found a word at a time, and only their stretches are measured.
bool HasLongRun(const std::uint8_t* block) {
    if (!HasFlatPair(block))
        return false;
    constexpr std::uint64_t kLow = 0x0101010101010101ull;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    constexpr std::uint64_t kTopLane = 0xFF00000000000000ull;
    auto flatPair = [block](std::size_t j) {
        return block[j] == block[j + 1] && (block[j] == 0 || block[j] == 255);
    };
    std::size_t i = 0;
    // Seven pairs a word: byte k against byte k + 1 for k from 0 to 6.
    for (; i + 8 <= kFipsBlockBytes; i += 7) {
        std::uint64_t v;
        std::memcpy(&v, block + i, sizeof v);
        const std::uint64_t unequal = v ^ (v >> 8);
        const std::uint64_t notFlat = v ^ ((v >> 7) & kLow) * 0xFF;
        const std::uint64_t lanes = unequal | notFlat | kTopLane;
        if (((lanes - kLow) & ~lanes & kHigh) == 0)
            continue;
        for (std::size_t j = i; j < i + 7; ++j) {
            if (flatPair(j) && LongRunThrough(block, j))
                return true;
        }
    }
    for (; i + 1 < kFipsBlockBytes; ++i) {
        if (flatPair(i) && LongRunThrough(block, i))
            return true;
    }
    return false;
}

// The monobit, runs and long-run tests of one block.
void TestRuns(const std::uint8_t* block, FipsBlockResult& result) {
    FipsWindows windows;
    CountFipsWindows(block, windows);
    // The windows of one set bit are the block's ones.
    const std::uint32_t ones = windows.windows[1][1];
    result.monobit = ones > kMonobitLow && ones < kMonobitHigh;
    result.runs = true;
    for (const std::uint32_t* w : windows.windows) {
        // A run of l bits or more holds one more window of l bits than of l + 1.
        for (int l = 1; l <= 6; ++l) {
            const std::uint32_t atLeast = w[l] - w[l + 1];
            const std::uint32_t count = l < 6 ? atLeast - (w[l + 1] - w[l + 2]) : atLeast;
            if (count < kRunLimits[l - 1][0] || count > kRunLimits[l - 1][1])
                result.runs = false;
        }
    }
    result.longRun = !HasLongRun(block);
}

// Poker from a block's byte histogram: a byte's value is its high nibble times 16 plus its
// low one, so the counts of the nibbles are the histogram's row and column sums.
void TestPoker(const std::uint32_t* histogram, FipsBlockResult& result) {
    std::uint32_t high[16] = {};
    std::uint32_t low[16] = {};
    for (int row = 0; row < 16; ++row) {
        for (int column = 0; column < 16; ++column) {
            high[row] += histogram[16 * row + column];
            low[column] += histogram[16 * row + column];
        }
    }
    std::int64_t squares = 0;
    for (int n = 0; n < 16; ++n) {
        const std::int64_t f = std::int64_t{high[n]} + low[n];
        squares += f * f;
    }
    const std::int64_t poker = 16 * squares - 25'000'000;
    result.poker = poker > kPokerLow && poker < kPokerHigh;
}

void BlockHistogram(const std::uint8_t* block, std::uint32_t* histogram) {
    // Four tables, so that runs of one value do not wait on their own increments; the bytes
    // are read eight at a time.
    std::uint16_t tables[4][256] = {};
    static_assert(kFipsBlockBytes % 8 == 4);
    std::size_t i = 0;
    for (; i + 8 <= kFipsBlockBytes; i += 8) {
        std::uint64_t v;
        std::memcpy(&v, block + i, sizeof v);
        ++tables[0][v & 0xFF];
        ++tables[1][v >> 8 & 0xFF];
        ++tables[2][v >> 16 & 0xFF];
        ++tables[3][v >> 24 & 0xFF];
        ++tables[0][v >> 32 & 0xFF];
        ++tables[1][v >> 40 & 0xFF];
        ++tables[2][v >> 48 & 0xFF];
        ++tables[3][v >> 56];
    }
    for (; i < kFipsBlockBytes; ++i) ++tables[i & 3][block[i]];
    for (int v = 0; v < 256; ++v)
        histogram[v] = std::uint32_t{tables[0][v]} + tables[1][v] + tables[2][v] + tables[3][v];
}

// Sum of bytes[i] * bytes[i + 1] for i from 0 to count - 2.
__attribute__((always_inline)) inline std::uint64_t SumNeighbourProducts(const std::uint8_t* bytes,
                                                                         std::size_t count) {
    std::uint64_t sum = 0;
    // A product is at most 255 * 255, so 65,536 of them stay within 32 bits; a plain loop
    // of fixed length is one the compiler turns into vector multiplies and adds.
    constexpr std::size_t kRun = 65536;
    std::size_t i = 0;
    for (; i + kRun + 1 <= count; i += kRun) {
        std::uint32_t part = 0;
        for (std::size_t j = 0; j < kRun; ++j)
            part += static_cast<std::uint32_t>(bytes[i + j] * bytes[i + j + 1]);
        sum += part;
    }
    std::uint32_t part = 0;
    for (; i + 1 < count; ++i) part += static_cast<std::uint32_t>(bytes[i] * bytes[i + 1]);
    return sum + part;
}

// With AVX2 the same loop takes twice the bytes a step. Chosen once, at run time, since the
// program is built for processors without it; a plain test rather than an indirect function,
// which the sanitizers refuse.
__attribute__((target("avx2"))) std::uint64_t NeighbourProductsWithAvx2(const std::uint8_t* bytes,
                                                                        std::size_t count) {
    return SumNeighbourProducts(bytes, count);
}

std::uint64_t NeighbourProducts(const std::uint8_t* bytes, std::size_t count) {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 ? NeighbourProductsWithAvx2(bytes, count) : SumNeighbourProducts(bytes, count);
}

void MonteCarlo(const std::uint8_t* bytes, std::size_t count, KeyByteSums& sums) {
    const std::size_t groups = count / kMonteCarloGroup;
    sums.monteCarloPoints += groups;
    sums.monteCarloInside += CountPointsInCircle(bytes, groups);
}

// Adds a piece that starts at a multiple of kPieceBytes in the file. preceding is the byte
// before it, or null for the file's first piece.
void SumPiece(const std::uint8_t* bytes, std::size_t count, const std::uint8_t* preceding,
              KeyByteSums& sums) {
    sums.size += count;
    std::size_t done = 0;
    std::uint32_t histogram[256];
    for (; done + kFipsBlockBytes <= count; done += kFipsBlockBytes) {
        const std::uint8_t* block = bytes + done;
        BlockHistogram(block, histogram);
        for (int v = 0; v < 256; ++v) sums.counts[v] += histogram[v];
        FipsBlockResult result;
        TestPoker(histogram, result);
        TestRuns(block, result);
        ++sums.fipsBlocks;
        sums.monobitFailures += result.monobit ? 0 : 1;
        sums.pokerFailures += result.poker ? 0 : 1;
        sums.runsFailures += result.runs ? 0 : 1;
        sums.longRunFailures += result.longRun ? 0 : 1;
        sums.fipsFailedBlocks +=
            result.monobit && result.poker && result.runs && result.longRun ? 0 : 1;
    }
    for (; done < count; ++done) ++sums.counts[bytes[done]];

    if (preceding != nullptr)
        sums.serialProducts += std::uint32_t{*preceding} * bytes[0];
    sums.serialProducts += NeighbourProducts(bytes, count);
    MonteCarlo(bytes, count, sums);
    // Before a file's first byte the analyser takes the byte 1.
    std::uint8_t previous = preceding != nullptr ? *preceding : 1;
    CountBytes(bytes, count, &previous, &sums.windowCounts);
}

void AddSums(KeyByteSums& into, const KeyByteSums& from) {
    into.size += from.size;
    for (int v = 0; v < 256; ++v) into.counts[v] += from.counts[v];
    into.serialProducts += from.serialProducts;
    into.monteCarloPoints += from.monteCarloPoints;
    into.monteCarloInside += from.monteCarloInside;
    into.fipsBlocks += from.fipsBlocks;
    into.monobitFailures += from.monobitFailures;
    into.pokerFailures += from.pokerFailures;
    into.runsFailures += from.runsFailures;
    into.longRunFailures += from.longRunFailures;
    into.fipsFailedBlocks += from.fipsFailedBlocks;
    // The analyser's counts wrap in 32 bits, whatever the order they are added in.
    into.windowCounts.zeroPairs += from.windowCounts.zeroPairs;
    into.windowCounts.repeats += from.windowCounts.repeats;
    into.windowCounts.balance += from.windowCounts.balance;
}

// What the reading threads share.
struct SumJob {
    platform::File* file = nullptr;
    std::uint64_t size = 0;
    std::uint64_t pieces = 0;
    std::atomic<std::uint64_t> next{0};
    std::atomic<bool> failed{false};
    std::atomic<std::uint64_t>* summed = nullptr;
    std::uint8_t first = 0;
    std::uint8_t last = 0;
};

struct Worker {
    SumJob* job = nullptr;
    std::uint8_t* buffer = nullptr;  // kPieceBytes + 1
    KeyByteSums sums;
};

void RunWorker(Worker& w) {
    SumJob& job = *w.job;
    for (;;) {
        const std::uint64_t index = job.next.fetch_add(1);
        if (index >= job.pieces || job.failed.load())
            break;
        const std::uint64_t offset = index * kPieceBytes;
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(kPieceBytes, job.size - offset));
        // Every piece but the first is read with the byte before it.
        const std::uint64_t from = index == 0 ? 0 : offset - 1;
        const std::size_t toRead = count + (index == 0 ? 0 : 1);
        std::uint8_t* target = index == 0 ? w.buffer + 1 : w.buffer;
        const platform::Transfer got = job.file->ReadAt(from, platform::BytesOf(target, toRead));
        if (!got.ok() || got.bytes != toRead) {
            job.failed.store(true);
            break;
        }
        const std::uint8_t* bytes = w.buffer + 1;
        SumPiece(bytes, count, index == 0 ? nullptr : w.buffer, w.sums);
        if (job.summed != nullptr)
            job.summed->fetch_add(count, std::memory_order_relaxed);
        if (index == 0)
            job.first = bytes[0];
        if (index + 1 == job.pieces)
            job.last = bytes[count - 1];
    }
}

}  // namespace

FipsBlockResult TestFipsBlock(const std::uint8_t* block) {
    std::uint32_t histogram[256];
    BlockHistogram(block, histogram);
    FipsBlockResult result;
    TestPoker(histogram, result);
    TestRuns(block, result);
    return result;
}

double ChiSquareUpperTail(double x, double degreesOfFreedom) {
    const double a = degreesOfFreedom / 2;
    const double z = x / 2;
    if (z <= 0)
        return 1;
    const double logPrefix = a * std::log(z) - z - std::lgamma(a);
    constexpr int kIterations = 100000;
    constexpr double kEpsilon = 1e-15;
    if (z < a + 1) {
        // The series of the lower tail.
        double term = 1 / a;
        double sum = term;
        for (int n = 1; n < kIterations; ++n) {
            term *= z / (a + n);
            sum += term;
            if (std::fabs(term) < std::fabs(sum) * kEpsilon)
                break;
        }
        return std::max(0.0, 1 - sum * std::exp(logPrefix));
    }
    // The continued fraction of the upper tail (modified Lentz).
    constexpr double kTiny = 1e-300;
    double b = z + 1 - a;
    double c = 1 / kTiny;
    double d = 1 / b;
    double h = d;
    for (int i = 1; i < kIterations; ++i) {
        const double an = -i * (i - a);
        b += 2;
        d = an * d + b;
        if (std::fabs(d) < kTiny)
            d = kTiny;
        c = b + an / c;
        if (std::fabs(c) < kTiny)
            c = kTiny;
        d = 1 / d;
        const double delta = d * c;
        h *= delta;
        if (std::fabs(delta - 1) < kEpsilon)
            break;
    }
    return std::exp(logPrefix) * h;
}

KeyStatistics ComputeKeyStatistics(const KeyByteSums& sums) {
    __extension__ typedef unsigned __int128 Wide;
    __extension__ typedef __int128 SignedWide;
    KeyStatistics s;
    if (sums.size == 0)
        return s;
    const double n = static_cast<double>(sums.size);
    const double expected = n / 256;
    std::uint64_t total = 0;
    Wide squares = 0;
    for (int v = 0; v < 256; ++v) {
        const std::uint64_t c = sums.counts[v];
        if (c > 0) {
            const double p = static_cast<double>(c) / n;
            s.entropy -= p * std::log2(p);
        }
        const double difference = static_cast<double>(c) - expected;
        s.chiSquare += difference * difference / expected;
        total += c * static_cast<std::uint64_t>(v);
        squares += Wide{c} * static_cast<unsigned>(v * v);
    }
    s.chiSquareP = ChiSquareUpperTail(s.chiSquare, 255);
    s.mean = static_cast<double>(total) / n;

    // Exact in 128 bits, so that a file of one value is told apart from a nearly flat one.
    const Wide totalSquared = Wide{total} * total;
    const SignedWide denominator =
        static_cast<SignedWide>(Wide{sums.size} * squares) - static_cast<SignedWide>(totalSquared);
    const SignedWide numerator = static_cast<SignedWide>(Wide{sums.size} * sums.serialProducts) -
                                 static_cast<SignedWide>(totalSquared);
    s.serialDefined = denominator != 0;
    if (s.serialDefined)
        s.serialCorrelation = static_cast<double>(static_cast<long double>(numerator) /
                                                  static_cast<long double>(denominator));

    s.monteCarloDefined = sums.monteCarloPoints > 0;
    if (s.monteCarloDefined) {
        s.monteCarloPi = 4.0 * static_cast<double>(sums.monteCarloInside) /
                         static_cast<double>(sums.monteCarloPoints);
        const double pi = std::acos(-1.0);
        s.monteCarloError = 100.0 * std::fabs(s.monteCarloPi - pi) / pi;
    }
    return s;
}

KeySumsRead SumKeyFile(platform::File& file, std::uint64_t size, unsigned threads,
                       KeyByteSums& sums, std::atomic<std::uint64_t>* summed) {
    sums = KeyByteSums{};
    if (size == 0)
        return KeySumsRead::kOk;
    SumJob job;
    job.file = &file;
    job.size = size;
    job.summed = summed;
    job.pieces = (size + kPieceBytes - 1) / kPieceBytes;
    const auto count = static_cast<unsigned>(
        std::max<std::uint64_t>(1, std::min<std::uint64_t>(threads, job.pieces)));

    Worker workers[64];
    platform::Buffer buffers[64];
    const unsigned used = std::min(count, 64u);
    bool memory = true;
    for (unsigned i = 0; i < used; ++i) {
        buffers[i] = platform::Buffer::Secret(kPieceBytes + 1);
        workers[i].job = &job;
        workers[i].buffer = reinterpret_cast<std::uint8_t*>(buffers[i].data());
        memory = memory && buffers[i];
    }
    if (memory) {
        // The calling thread is the first worker; a thread that cannot be made leaves its
        // pieces to the others. The threads are joined when they go, at the end of this block.
        platform::Thread helpers[64];
        for (unsigned i = 1; i < used; ++i)
            helpers[i] = platform::Thread::Start([&worker = workers[i]] { RunWorker(worker); });
        RunWorker(workers[0]);
    }
    for (unsigned i = 0; i < used; ++i) AddSums(sums, workers[i].sums);
    if (!memory)
        return KeySumsRead::kNoMemory;
    if (job.failed.load() || sums.size != size)
        return KeySumsRead::kCannotRead;
    // The last byte pairs with the first.
    sums.serialProducts += std::uint32_t{job.last} * job.first;
    return KeySumsRead::kOk;
}

KeySumsRead SumKeyFileAt(const char* path, unsigned threads, KeyByteSums& sums,
                         std::atomic<std::uint64_t>* summed, std::atomic<std::uint64_t>* total) {
    sums = KeyByteSums{};
    platform::File file = platform::File::OpenToRead(path != nullptr ? path : "").file;
    if (!file)
        return KeySumsRead::kRefused;
    const platform::Result<std::uint64_t> size = file.Size();
    if (!size.ok() || !KeyFileRateable(size.value))
        return KeySumsRead::kRefused;
    if (total != nullptr)
        total->store(size.value);
    return SumKeyFile(file, size.value, threads, sums, summed);
}

}  // namespace tandrix
