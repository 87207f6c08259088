// A fixture for the key tools: fresh application state, every fault switch off, no display,
// and a temporary folder of the test's own, removed afterwards, which also serves as the
// application-data folder.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/crypto.h"
#include "platform/fault_injection.h"
#include "platform/testing/hooks.h"
#include "platform/window/headless/driver.h"
#include "support/files.h"
#include "ui/app_state.h"

namespace tandrix::test {

class KeysTest : public test::TempFolderTest {
  protected:
    KeysTest() : TempFolderTest("keys") {}
    void SetUp() override {
        // Without a window system prompts are written out and taken as the first answer;
        // tests that answer them through the headless driver switch the display back on.
        platform::headless::SimulateNoDisplay(true);
        appData_ = dir_ + "/data";
        std::filesystem::create_directories(appData_);
        ::setenv("XDG_DATA_HOME", appData_.c_str(), 1);
        // No machine media: only the drives a test names.
        ::setenv("TANDRIX_DRIVES", "C=/:fixed", 1);
    }
    void TearDown() override { platform::headless::SimulateNoDisplay(false); }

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

    std::string appData_;
};

}  // namespace tandrix::test
