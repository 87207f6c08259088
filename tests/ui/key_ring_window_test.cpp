// Key ring entries that lead off their medium, as the user meets them in the main window:
// the question when such an entry is chosen, and what either answer leaves selected.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "container_window_support.h"
#include "engine/container_test_support.h"
#include "platform/window/dialog.h"
#include "support/process_state_fixture.h"
#include "ui/app_state.h"
#include "ui/control_ids.h"
#include "ui/key_commands.h"

namespace tandrix {
namespace {

namespace fs = std::filesystem;
using test::MainDialog;
using test::PromptSeen;
using test::RunAnswering;
using test::TempDir;
using test::WriteBytes;

class KeyRingWindowTest : public test::ProcessStateTest {
  protected:
    void SetUp() override {
        stick_ = dir_.File("stick");
        fs::create_directories(stick_ + "/keys");
        fs::create_directories(dir_.File("disk"));
        // A fixed disk G: gives a complete path to a file of the test's own without a "-",
        // which would end the ring's reading.
        ::setenv("TANDRIX_DRIVES",
                 ("C=/:fixed;E=" + stick_ + ":removable;G=" + dir_.File("disk") + ":fixed").c_str(),
                 1);
    }

    std::vector<PromptSeen> Run(void (*command)(platform::HWND, int), std::vector<int> answers) {
        const platform::HWND window = main_.Handle();
        return RunAnswering([&] { command(window, 0); }, answers);
    }

    TempDir dir_;
    MainDialog main_;
    std::string stick_;
};

TEST_F(KeyRingWindowTest, EntryLeadingOffItsMediumIsAskedAboutWhenChosen) {
    WriteBytes(stick_ + "/keys/office.bin", std::string(30, 'o'));
    WriteBytes(dir_.File("disk/outside.key"), std::string(31, 'g'));
    WriteBytes(dir_.File("outside.key"), std::string(32, 'p'));
    WriteBytes(dir_.File("home/.ssh/id_rsa"), std::string(33, 's'));
    fs::create_symlink(dir_.File("home/.ssh/id_rsa"), stick_ + "/homelink.key");
    fs::create_symlink(stick_ + "/keys/office.bin", stick_ + "/inner.key");
    const std::string shell = fs::canonical("/bin/sh").string();
    const auto resolved = [](const std::string& path) { return fs::canonical(path).string(); };
    struct Case {
        const char* entry;
        std::string asked;  // the path the question names; empty: no question
        bool usable;        // the key is ready when the user takes it
    };
    const Case cases[] = {
        {"keys\\office.bin", "", true},
        {"inner.key", "", true},
        {"lost.bin", "", false},
        {"/bin/sh", shell, true},
        {"G:\\outside.key", resolved(dir_.File("disk/outside.key")), true},
        {"../outside.key", resolved(dir_.File("outside.key")), true},
        {"homelink.key", resolved(dir_.File("home/.ssh/id_rsa")), true},
        // A folder is no key file: the entry is taken unchanged, a name that names nothing.
        {"keys", "", false},
    };
    for (const Case& c : cases) {
        // Chosen as the first entry by reading the ring, or afterwards in the entry list.
        for (const bool first : {true, false}) {
            for (const int answer : {1, 2}) {
                SCOPED_TRACE(std::string(c.entry) + (first ? ", first" : ", chosen") + ", answer " +
                             std::to_string(answer));
                test::ResetForNextCase();
                App().keySource = kKeySourceDrive;
                WriteBytes(stick_ + "/KeyRing.txt",
                           first ? "Entry\r\n" + std::string(c.entry) + "\r\n"
                                 : "Office\r\nkeys/office.bin\r\nEntry\r\n" + std::string(c.entry) +
                                       "\r\n");
                std::vector<PromptSeen> prompts = Run(OnRefreshDrivesButton, {answer});
                if (!first) {
                    EXPECT_TRUE(prompts.empty());
                    // Set as the window's own lists are, since without an input they are
                    // disabled for the user.
                    platform::SendMessageA(platform::GetDlgItem(main_.Handle(), KeyRingCombo),
                                           platform::CB_SETCURSEL, 1, 0);
                    prompts = Run(OnKeyRingCombo, {answer});
                }
                if (c.asked.empty()) {
                    EXPECT_TRUE(prompts.empty());
                    EXPECT_EQ(App().keyReady, c.usable ? 1u : 0u);
                    continue;
                }
                ASSERT_EQ(prompts.size(), 1u);
                EXPECT_EQ(prompts[0].text, "The key ring entry \"Entry\" points to \"" + c.asked +
                                               "\", outside its medium. Use it as the key?");
                EXPECT_EQ(prompts[0].caption1, "Use it");
                EXPECT_EQ(prompts[0].caption2, "Choose another");
                const bool taken = answer == 1 && c.usable;
                EXPECT_EQ(App().keyReady, taken ? 1u : 0u);
                EXPECT_EQ(main_.Text(KeyFileEdit), taken ? c.asked : "");
            }
        }
    }
}

}  // namespace
}  // namespace tandrix
