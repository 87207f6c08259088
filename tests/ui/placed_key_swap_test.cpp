// A key file that a container or a key ring named, swapped by its author for a link to a
// secret of the user's after its place was checked: while the question about it is open, or
// before the next input measures the key again. The key is then dropped as a missing one; an
// untouched one stays, and a key file the user chose himself is measured as it now is.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "container_window_support.h"
#include "engine/container_test_support.h"
#include "support/process_state_fixture.h"
#include "ui/app_state.h"
#include "ui/control_ids.h"
#include "ui/input_presenter.h"
#include "ui/key_commands.h"
#include "ui/key_file_presenter.h"

namespace tandrix {
namespace {

namespace fs = std::filesystem;
using test::BuildContainer;
using test::MainDialog;
using test::PromptSeen;
using test::RunAnswering;
using test::SampleContainer;
using test::TempDir;
using test::WriteBytes;

// Where the key came from.
enum class Origin {
    kStoredOutside,  // a container's key path outside its folder, taken with "Use it"
    kStoredHome,     // a container's key path in its folder: no question
    kRingAtStartUp,  // the first entry of a key ring, selected at start-up and not yet measured
    kUserChosen,     // the file dialog
};

// When the key file was swapped; the user's own file is rewritten (another file renamed
// over it, of another length), the others become a link to the secret.
enum class Swap {
    kNever,
    kWhileAsked,   // while "Use it as the key?" is open
    kAfterChoice,  // after the key was chosen, before the next input is loaded
};

class PlacedKeySwapTest : public test::ProcessStateTest {
  protected:
    void SetUp() override {
        ::setenv("TANDRIX_DRIVES", ("C=/:fixed;E=" + dir_.File("stick") + ":removable").c_str(), 1);
        WriteBytes(dir_.File("home/.ssh/id_rsa"), std::string(42, 's'));
        WriteBytes(dir_.File("in/letter.txt"), "Dear Sir");
    }

    // Puts the key file in its place and chooses it as origin says; answers its path.
    std::string Choose(Origin origin, Swap swap) {
        const platform::HWND window = main_.Handle();
        App().keySource = kKeySourceFile;
        std::string key;
        switch (origin) {
            case Origin::kStoredOutside:
            case Origin::kStoredHome: {
                key = origin == Origin::kStoredHome ? dir_.File("box/key.bin")
                                                    : dir_.File("elsewhere/key.bin");
                WriteBytes(key, std::string(40, 'k'));
                SampleContainer sample;
                sample.keyName = key;
                WriteBytes(dir_.File("box/c.tdx"), BuildContainer(sample));
                const std::string container = dir_.File("box/c.tdx");
                const std::vector<PromptSeen> prompts =
                    RunAnswering([&] { LoadInput(container.c_str(), window); }, {1},
                                 [&](const PromptSeen&) {
                                     if (swap == Swap::kWhileAsked)
                                         SwapFor(origin, key);
                                 });
                EXPECT_EQ(prompts.size(), origin == Origin::kStoredOutside ? 1u : 0u);
                break;
            }
            case Origin::kRingAtStartUp:
                key = dir_.File("stick/keys/office.bin");
                WriteBytes(key, std::string(40, 'k'));
                WriteBytes(dir_.File("stick/KeyRing.txt"), "Office\r\nkeys/office.bin\r\n");
                EXPECT_TRUE(RunAnswering([&] { StartupChooseKeySource(window); }).empty());
                break;
            case Origin::kUserChosen:
                key = dir_.File("mine/key.bin");
                WriteBytes(key, std::string(40, 'k'));
                EXPECT_TRUE(RunAnswering([&] { LoadKeyFile(key.c_str(), window); }).empty());
                break;
        }
        return key;
    }

    void SwapFor(Origin origin, const std::string& key) {
        fs::remove(key);
        if (origin == Origin::kUserChosen) {
            WriteBytes(key + ".new", std::string(50, 'n'));
            fs::rename(key + ".new", key);
        } else {
            fs::create_symlink(dir_.File("home/.ssh/id_rsa"), key);
        }
    }

    void LoadPlainInput() {
        const platform::HWND window = main_.Handle();
        const std::string input = dir_.File("in/letter.txt");
        EXPECT_TRUE(RunAnswering([&] { LoadInput(input.c_str(), window); }).empty());
    }

    TempDir dir_;
    MainDialog main_;
};

TEST_F(PlacedKeySwapTest, KeyNamedByAnotherPartyIsKeptOnlyWhileItIsTheFilePlaced) {
    struct Case {
        const char* name;
        Origin origin;
        Swap swap;
        const char* length;  // what the key measures afterwards; null: no key selected
    };
    const Case cases[] = {
        {"stored outside, untouched", Origin::kStoredOutside, Swap::kNever, "40"},
        {"stored outside, swapped while asked", Origin::kStoredOutside, Swap::kWhileAsked, nullptr},
        {"stored outside, swapped before the next input", Origin::kStoredOutside,
         Swap::kAfterChoice, nullptr},
        {"stored in its folder, untouched", Origin::kStoredHome, Swap::kNever, "40"},
        {"stored in its folder, swapped before the next input", Origin::kStoredHome,
         Swap::kAfterChoice, nullptr},
        {"ring entry at start-up, untouched", Origin::kRingAtStartUp, Swap::kNever, "40"},
        {"ring entry at start-up, swapped before the first input", Origin::kRingAtStartUp,
         Swap::kAfterChoice, nullptr},
        {"the user's own, untouched", Origin::kUserChosen, Swap::kNever, "40"},
        {"the user's own, rewritten before the next input", Origin::kUserChosen, Swap::kAfterChoice,
         "50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ResetForNextCase();
        main_.SetText(KeyFileEdit, "");
        for (const char* folder : {"box", "elsewhere", "stick", "mine"})
            fs::remove_all(dir_.File(folder));
        const std::string key = Choose(c.origin, c.swap);
        if (c.swap == Swap::kAfterChoice)
            SwapFor(c.origin, key);
        if (c.swap != Swap::kWhileAsked)
            LoadPlainInput();

        if (c.length == nullptr) {
            EXPECT_EQ(App().keyReady, 0u);
            EXPECT_TRUE(App().keySpec.Empty());
            EXPECT_EQ(main_.Text(KeyFileEdit), "");
            EXPECT_EQ(main_.Text(KeyBytesEdit), "0");
            continue;
        }
        EXPECT_EQ(App().keyReady, 1u);
        EXPECT_EQ(main_.Text(KeyBytesEdit), c.length);
        EXPECT_EQ(main_.Text(KeyFileEdit), fs::canonical(key).string());
    }
}

}  // namespace
}  // namespace tandrix
