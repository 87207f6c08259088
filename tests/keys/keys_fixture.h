// A fixture for the key tools: fresh application state, every fault switch off, no display,
// and a temporary folder of the test's own, removed afterwards, which also serves as the
// application-data folder.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/app_state.h"
#include "platform/crypto.h"
#include "platform/fault_injection.h"
#include "platform/window/headless/driver.h"

namespace tandrix::testing {

class KeysTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetAppState();
        platform::faults::Reset();
        platform::crypto_faults::FailAcquire(false);
        platform::crypto_faults::FailGenRandom(false);
        // Without a window system prompts are written out and taken as the first answer;
        // tests that answer them through the headless driver switch the display back on.
        platform::headless::SimulateNoDisplay(true);
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") +
                              "/tandrix-keys-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        appData_ = dir_ + "/data";
        std::filesystem::create_directories(appData_);
        ::setenv("XDG_DATA_HOME", appData_.c_str(), 1);
        // No machine media: only the drives a test names.
        ::setenv("TANDRIX_DRIVES", "C=/:fixed", 1);
    }
    void TearDown() override {
        platform::faults::Reset();
        platform::crypto_faults::FailAcquire(false);
        platform::crypto_faults::FailGenRandom(false);
        platform::headless::SimulateNoDisplay(false);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    static void WriteBytes(const std::string& path, const std::string& bytes) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    static std::string ReadBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static bool Exists(const std::string& path) {
        struct stat info {};
        return ::lstat(path.c_str(), &info) == 0;
    }
    // Bytes in which no short run repeats, so that any cut or overlap shows: byte i is the
    // low byte of a 32-bit counter's byte i % 4, counters counting up from seed.
    static std::string Pattern(std::size_t size, std::uint32_t seed = 1) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) {
            const std::uint32_t word = seed + static_cast<std::uint32_t>(i / 4) * 2654435761u;
            bytes[i] = static_cast<char>(word >> (8 * (i % 4)));
        }
        return bytes;
    }

    std::string dir_;
    std::string appData_;
};

}  // namespace tandrix::testing
