// A fixture for platform tests: fresh application state, the fault switch off, and a
// temporary folder of the test's own that is removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/app_state.h"
#include "platform/fault_injection.h"

namespace platform::testing {

class PlatformTest : public ::testing::Test {
  protected:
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
        char const* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") +
                              "/tandrix-platform-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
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
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // The path of name inside the test's folder.
    std::string Path(std::string const& name) const { return dir_ + "/" + name; }

    static void WriteBytes(std::string const& path, std::string const& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    static std::string ReadBytes(std::string const& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static bool Exists(std::string const& path) {
        struct stat info {};
        return ::lstat(path.c_str(), &info) == 0;
    }

    std::string dir_;

  private:
    static constexpr char const* kVariables[] = {"TANDRIX_DRIVES", "HOME", "XDG_DATA_HOME",
                                                 "XDG_CONFIG_HOME", "PATH"};
    std::vector<std::pair<char const*, std::optional<std::string>>> saved_;
};

}  // namespace platform::testing
