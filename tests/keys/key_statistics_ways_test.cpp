// The key statistics count some things in several ways, chosen by the instructions the
// processor has. Only the chosen one runs in the other tests, so here every way this machine
// can run must give what the portable way gives, on blocks made to meet their edges.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "keys/fips_runs.h"
#include "keys/monte_carlo.h"

namespace tandrix {
namespace {

struct Block {
    const char* name;
    std::vector<std::uint8_t> bytes;
};

std::vector<Block> Blocks() {
    std::vector<Block> blocks;
    auto add = [&](const char* name, auto fill) {
        std::vector<std::uint8_t> bytes(kFipsRunBytes);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = fill(i);
        blocks.push_back({name, std::move(bytes)});
    };
    std::mt19937 random(20261221);
    add("random", [&](std::size_t) { return static_cast<std::uint8_t>(random()); });
    add("all zeros", [](std::size_t) { return std::uint8_t{0}; });
    add("all ones", [](std::size_t) { return std::uint8_t{0xFF}; });
    add("alternating bits", [](std::size_t) { return std::uint8_t{0xAA}; });
    add("runs of 1 to 8 bits", [](std::size_t i) {
        static constexpr std::uint8_t kPattern[] = {0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0x7F};
        return kPattern[i % 8];
    });
    // Long runs across word and byte edges, and up to the block's last bit.
    add("long runs over word edges", [&](std::size_t i) {
        return (i % 37 < 4) || i + 5 > kFipsRunBytes ? std::uint8_t{0}
                                                     : static_cast<std::uint8_t>(random());
    });
    add("mostly ones with lone zeros",
        [](std::size_t i) { return i % 9 == 0 ? std::uint8_t{0xEF} : std::uint8_t{0xFF}; });
    return blocks;
}

TEST(KeyStatisticsWaysTest, EveryWayThisProcessorHasCountsAsThePortableOne) {
    const FipsCounting ways[] = {FipsCounting::kPopcnt, FipsCounting::kVectorPopcount};
    for (const Block& block : Blocks()) {
        SCOPED_TRACE(block.name);
        FipsWindows portable{};
        CountFipsWindowsBy(FipsCounting::kPortable, block.bytes.data(), portable);
        for (const FipsCounting way : ways) {
            if (!ProcessorCanCount(way))
                continue;
            SCOPED_TRACE(static_cast<int>(way));
            FipsWindows counted{};
            CountFipsWindowsBy(way, block.bytes.data(), counted);
            EXPECT_EQ(std::memcmp(&counted, &portable, sizeof counted), 0);
        }
        // Monte Carlo groups: every length, so that the vector way's odd group is met.
        if (__builtin_cpu_supports("avx2")) {
            for (std::size_t groups = 0; groups <= 20; ++groups)
                EXPECT_EQ(CountPointsInCircleBy(true, block.bytes.data(), groups),
                          CountPointsInCircleBy(false, block.bytes.data(), groups))
                    << groups << " groups";
            const std::size_t all = block.bytes.size() / 6;
            EXPECT_EQ(CountPointsInCircleBy(true, block.bytes.data(), all),
                      CountPointsInCircleBy(false, block.bytes.data(), all));
        }
    }
}

}  // namespace
}  // namespace tandrix
