// A fixture for platform tests: fresh application state, the fault switch off, and a
// temporary folder of the test's own that is removed afterwards.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/app_state.h"
#include "platform/fault_injection.h"
#include "support/files.h"

namespace platform::testing {

class PlatformTest : public tandrix::test::TempFolderTest {
  protected:
    PlatformTest() : TempFolderTest("platform") {}
    void SetUp() override {
        tandrix::ResetAppState();
        faults::Reset();
        // Tests change these; ctest runs each test alone, but a direct run of the binary
        // runs them one after another in one process.
        for (char const* name : kVariables) {
            char const* value = std::getenv(name);
            saved_.emplace_back(
                name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
        ::unsetenv("TANDRIX_DRIVES");
    }
    void TearDown() override {
        faults::Reset();
        for (auto const& [name, value] : saved_) {
            if (value) {
                ::setenv(name, value->c_str(), 1);
            } else {
                ::unsetenv(name);
            }
        }
    }

  private:
    static constexpr char const* kVariables[] = {"TANDRIX_DRIVES", "HOME", "XDG_DATA_HOME",
                                                 "XDG_CONFIG_HOME", "PATH"};
    std::vector<std::pair<char const*, std::optional<std::string>>> saved_;
};

}  // namespace platform::testing
