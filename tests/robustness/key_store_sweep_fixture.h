// What the key store's sweeps (kills, I/O errors, power cuts) share: the switches that choose
// how a take cuts the store, and a fresh store folder and output folder laid out for a case.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "keys/key_store.h"
#include "robustness_fixture.h"
#include "support/files.h"

namespace tandrix::robustness {

class KeyStoreSweepTest : public RobustnessTest {
  public:
    void SetUp() override {
        RobustnessTest::SetUp();
        out_ = Path("out");
        keyPath_ = out_ + "/KeyFile.txt";
    }
    void TearDown() override {
        ChooseCut(false, false);
        RobustnessTest::TearDown();
    }

    // noCollapse: the file system cannot collapse ranges; rounded: every store counts as large,
    // its cut rounded up to the block where ranges collapse. For this process and its children.
    static void ChooseCut(bool noCollapse, bool rounded) {
        SetSwitch("TANDRIX_TEST_NO_COLLAPSE", noCollapse, "1");
        SetSwitch("TANDRIX_TEST_ROUNDED_CUT_ABOVE", rounded, "0");
    }

    // The test's folder emptied, the store's folder and out made, and the store and the first
    // pad written (none when empty).
    void LayStoreAndPad(const std::string& out, const std::string& store,
                        const std::string& pad) const {
        Restore({});
        std::filesystem::create_directories(Path("data/Orvantek/Random"));
        std::filesystem::create_directories(out);
        if (!store.empty())
            WriteBytes(KeyStorePath(), store);
        if (!pad.empty())
            WriteBytes(FirstPadPath(), pad);
    }

    std::optional<std::string> Read(const std::string& path) const {
        if (!Exists(path))
            return std::nullopt;
        return ReadBytes(path);
    }

    // Names in the store's folder and the output folder that are neither the store, its lock,
    // its count of discarded bytes nor the key file: a leftover of ours.
    std::vector<std::string> Leftovers() const {
        return test::NamesBesides({KeyStoreFolder(), out_}, {"keyblock.txt", "keyblock.lock",
                                                             "keyblock.discarded", "KeyFile.txt"});
    }

    static void SetSwitch(const char* name, bool on, const char* value) {
        if (on)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }

    std::string out_;      // the output folder, where a take writes KeyFile.txt
    std::string keyPath_;  // out_'s KeyFile.txt
};

}  // namespace tandrix::robustness
