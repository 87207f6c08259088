// A fixture for the fault walks and the real-fault tests: fresh application state, every
// fault switch off, no display, a folder of the test's own (removed afterwards) that also
// serves as the application-data folder, and snapshots of what the folder holds.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "platform/fault_injection.h"
#include "platform/window/headless/driver.h"
#include "support/files.h"
#include "ui/app_state.h"

namespace tandrix::robustness {

using platform::faults::Operation;

// Every name below a folder with its bytes (folders as "/" entries).
using Snapshot = test::Snapshot;

inline constexpr Operation kOperations[] = {Operation::Read, Operation::Write, Operation::Create,
                                            Operation::Rename, Operation::Alloc};
inline const char* OperationName(Operation op) {
    switch (op) {
        case Operation::Read:
            return "read";
        case Operation::Write:
            return "write";
        case Operation::Create:
            return "create";
        case Operation::Rename:
            return "rename";
        case Operation::Alloc:
            return "alloc";
        case Operation::Flush:
            return "flush";
    }
    return "?";
}

class RobustnessTest : public test::TempFolderTest {
  public:
    RobustnessTest() : TempFolderTest("robust") {}

    void SetUp() override {
        // Without a window system prompts are written to stderr and take the first answer.
        platform::headless::SimulateNoDisplay(true);
        ::setenv("XDG_DATA_HOME", (dir_ + "/data").c_str(), 1);
        ::setenv("TANDRIX_DRIVES", "C=/:fixed", 1);
    }
    void TearDown() override {
        platform::headless::SimulateNoDisplay(false);
        // A test may have taken the folder's rights away; its removal needs them back.
        std::error_code ignored;
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    }

    static Snapshot Take(const std::string& folder) { return test::TakeSnapshot(folder); }
    Snapshot Take() const { return Take(dir_); }

    // Puts the folder back as the snapshot had it.
    void Restore(const Snapshot& snapshot) const {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(dir_, ignored))
            std::filesystem::remove_all(entry.path(), ignored);
        for (const auto& [name, bytes] : snapshot) {
            if (bytes == "/")
                std::filesystem::create_directories(Path(name));
            else
                WriteBytes(Path(name), bytes);
        }
    }

    // Names that differ between two snapshots, for a readable failure.
    static std::string Differences(const Snapshot& want, const Snapshot& got) {
        return test::SnapshotDifferences(want, got);
    }

    // Bytes in which no short run repeats, so that a cut or an overlap shows.
    static std::string Pattern(std::size_t size, std::uint32_t seed) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) {
            const std::uint32_t word =
                seed * 40503u + static_cast<std::uint32_t>(i / 4) * 2654435761u;
            bytes[i] = static_cast<char>(word >> (8 * (i % 4)));
        }
        return bytes;
    }
};

}  // namespace tandrix::robustness
