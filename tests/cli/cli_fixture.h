// A fixture for tests of tandrix-cli as a real subprocess: a temporary folder holding the
// program's current folder, its home and data folders and a removable drive E:.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/program_runner.h"

namespace tandrix::test {

class CliTest : public TempFolderTest {
  public:
    CliTest() : TempFolderTest("cli") {}
    void SetUp() override {
        for (const char* sub : {"cwd", "data", "home/.config", "stick"})
            std::filesystem::create_directories(Path(sub));
    }

    std::vector<EnvChange> Environment() const {
        return {{"XDG_DATA_HOME", Path("data")},
                {"HOME", Path("home")},
                {"XDG_CONFIG_HOME", Path("home/.config")},
                {"TANDRIX_DRIVES", "E=" + Path("stick") + ":removable;C=/:fixed"}};
    }

    ProgramRun Cli(const std::vector<std::string>& args) const {
        return RunProgram(TANDRIX_CLI_EXE, args, Environment(), Path("cwd"));
    }
    // The program in the background, its stdout and stderr in "cli-output", its stdin from
    // inputFile (or /dev/null).
    BackgroundProgram StartCli(const std::vector<std::string>& args,
                               const std::vector<EnvChange>& env,
                               const std::string& inputFile = "") const {
        BackgroundOptions options;
        options.inputFile = inputFile;
        options.folder = Path("cwd");
        options.outputFile = Path("cli-output");
        return StartBackground(TANDRIX_CLI_EXE, args, env, options);
    }
    ProgramRun CliWithInput(const std::vector<std::string>& args, const std::string& input) const {
        return RunProgramWithInput(TANDRIX_CLI_EXE, args, input, Environment(), Path("cwd"));
    }
};

// Bytes that look random enough and are the same in every run.
inline std::string Varied(std::size_t size, std::uint32_t seed = 0x12345678u) {
    std::string bytes(size, '\0');
    std::uint32_t x = seed;
    for (char& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<char>(x >> 24);
    }
    return bytes;
}

// The lines of a text, without their line feeds.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace tandrix::test
