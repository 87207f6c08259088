// The real program as a blind user hears it: Orca itself listens in the test's desktop and
// every utterance is recorded (support/screen_reader.h). Each walk drives the window with the
// keyboard alone and checks what is said, never which widget calls say it.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "support/screen_reader.h"
#include "xserver_fixture.h"

namespace tandrix::xserver {
namespace {

constexpr const char* kLetter = "Dear reader,\nthis stays between us.\n";
constexpr const char* kKey = "Qx9#Vj7zKw";
constexpr const char* kKeyString = "String used to EnCrypt/DeCrypt";
constexpr const char* kClassic = "Classic (More user friendly but less secure)";
constexpr const char* kXor = "XOR (Simpler and more secure)";

class OrcaSpeechTest : public XServerTest {
  protected:
    void SetUp() override {
        XServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const std::string missing = test::MissingScreenReaderTools();
        if (!missing.empty())
            GTEST_SKIP() << "missing for the screen reader tests: " << missing
                         << " (scripts/install-deps.sh installs them)";
        orca_.emplace(*session_, Path("orca"));
    }
    void TearDown() override {
        if (HasFailure() && orca_)
            std::cerr << "Orca said:\n" << orca_->Transcript();
        orca_.reset();
    }

    // Presses keys in the window and waits until Orca says something holding text.
    std::string KeyAndHear(const std::string& window, const std::string& keys,
                           const std::string& text) {
        const std::size_t mark = orca_->Said();
        session_->Key(window, keys);
        return orca_->WaitToHear(text, mark);
    }

    // The main window on a letter, its input field focused and read.
    std::string OpenOnALetter(BackgroundProgram& program) {
        program = StartTandrix({WriteInFolder("data/letter.txt", kLetter)});
        const std::string window = WaitForMainWindow(program, "Go!");
        orca_->WaitToHear("File To EnCrypt/DeCrypt text");
        return window;
    }
    // From the input field to the ticked mode radio, Classic chosen, then the description's
    // check box.
    void ToTheDescriptionsCheckBox(const std::string& window) {
        KeyAndHear(window, "Tab", "Choose...");
        KeyAndHear(window, "Tab", kXor);
        KeyAndHear(window, "Down", kClassic);
        KeyAndHear(window, "Tab", "Use check box");
    }
    // On from there: the String source chosen, the key field focused.
    void ToTheKeyField(const std::string& window) {
        ToTheDescriptionsCheckBox(window);
        KeyAndHear(window, "Tab", "File");
        KeyAndHear(window, "Down", "String");
        KeyAndHear(window, "Tab", std::string(kKeyString) + " password text");
    }

    std::optional<test::ScreenReader> orca_;
};

TEST_F(OrcaSpeechTest, ABoxShownAtStartUpIsRead) {
    const std::string missing = Path("data/missing.txt");
    BackgroundProgram program = StartTandrix({missing});
    orca_->WaitToHear("File Read Error with \"" + missing + "\"");
}

TEST_F(OrcaSpeechTest, DownOnTheDescriptionsCheckBoxLeavesTheMode) {
    BackgroundProgram program;
    const std::string window = OpenOnALetter(program);
    ToTheDescriptionsCheckBox(window);
    session_->Key(window, "Down");
    // Back in the mode group, the ticked radio button (its one tab stop) is still Classic.
    const std::size_t mark = orca_->Said();
    session_->Key(window, "shift+Tab");
    orca_->WaitToHear("selected radio button", mark);
    const std::string heard = orca_->Transcript(mark);
    EXPECT_NE(heard.find(kClassic), std::string::npos) << heard;
    EXPECT_EQ(heard.find(kXor), std::string::npos) << heard;
}

// The key is heard as mask characters, counted, never as itself.
TEST_F(OrcaSpeechTest, ATypedKeyIsHeardAsACountOfCharacters) {
    BackgroundProgram program;
    const std::string window = OpenOnALetter(program);
    ToTheKeyField(window);
    const std::string key = kKey;
    const std::size_t mark = orca_->Said();
    session_->Type(window, key);
    // Every typed key handled in the field before the focus leaves it.
    const int ends = orca_->KeysHandled("End");
    session_->Key(window, "End");
    test::WaitUntil([&] { return orca_->KeysHandled("End") > ends; }, "Orca to handle the keys");
    // Leaving the field and coming back reads what it holds.
    KeyAndHear(window, "Tab", "Same push button");
    KeyAndHear(window, "shift+Tab", std::string(kKeyString) + " password text");
    orca_->WaitToHear(std::to_string(key.size()) + " ", mark);
    KeyAndHear(window, "Left", "");
    // Neither a character of the key said alone (a key's echo) nor two of them in a row.
    for (std::string said : orca_->SpokenSince(mark)) {
        while (!said.empty() && said.back() == ' ') said.pop_back();
        EXPECT_FALSE(said.size() == 1 && key.find(said) != std::string::npos) << said;
        for (std::size_t at = 0; at + 2 <= key.size(); ++at)
            EXPECT_EQ(said.find(key.substr(at, 2)), std::string::npos) << said;
    }
    std::cerr << "The key field while typing:\n" << orca_->Transcript(mark);
}

TEST_F(OrcaSpeechTest, CtrlHSaysWhetherTheKeyShows) {
    BackgroundProgram program;
    const std::string window = OpenOnALetter(program);
    ToTheKeyField(window);
    session_->Type(window, kKey);
    KeyAndHear(window, "ctrl+h", "Key shown");
    KeyAndHear(window, "ctrl+h", "Key hidden");
}

TEST_F(OrcaSpeechTest, TheCompletionReportNamesTheOutput) {
    BackgroundProgram program;
    const std::string window = OpenOnALetter(program);
    ToTheKeyField(window);
    session_->Type(window, kKey);
    const std::size_t mark = orca_->Said();
    session_->Key(window, "Return");
    orca_->WaitToHear("Finished", mark);
    orca_->WaitToHear("Output file: " + Path("data/letter.tdx"), mark);
    // The job's end is said once, before the report.
    const std::vector<std::string> said = orca_->SpokenSince(mark);
    const auto report = std::find_if(said.begin(), said.end(), [](const std::string& s) {
        return s.find("Finished") != std::string::npos;
    });
    EXPECT_EQ(std::count_if(said.begin(), report,
                            [](const std::string& s) {
                                return s.find("Progress ended") != std::string::npos;
                            }),
              1)
        << orca_->Transcript(mark);
    std::cerr << "The completion report:\n" << orca_->Transcript(mark);
}

// A container's stored mode and description show in controls that are disabled and out of
// the Tab ring; the input field says them.
TEST_F(OrcaSpeechTest, AContainersDescriptionIsHeardWithTheInputField) {
    const std::string input = WriteInFolder("data/letter.txt", kLetter);
    const test::ProgramRun seal = test::RunProgramWithInput(
        TANDRIX_CLI_EXE, {"seal", input, "--key-string-stdin", "--description", "Q3 notes", "-q"},
        kKey);
    ASSERT_EQ(seal.status, 0) << seal.err;
    BackgroundProgram program = StartTandrix({Path("data/letter.tdx")});
    const std::string window = WaitForMainWindow(program, "Go DeTandrix!");
    orca_->WaitToHear("File To EnCrypt/DeCrypt text");
    KeyAndHear(window, "Tab", "Choose...");
    const std::size_t mark = orca_->Said();
    session_->Key(window, "shift+Tab");
    orca_->WaitToHear("Container, Classic mode, description: Q3 notes", mark);
}

}  // namespace
}  // namespace tandrix::xserver
