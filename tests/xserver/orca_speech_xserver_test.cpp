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
constexpr const char* kKey = "correct horse battery";
constexpr const char* kKeyString = "String used to EnCrypt/DeCrypt";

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

    std::optional<test::ScreenReader> orca_;
};

TEST_F(OrcaSpeechTest, ABoxShownAtStartUpIsRead) {
    const std::string missing = Path("data/missing.txt");
    BackgroundProgram program = StartTandrix({missing});
    orca_->WaitToHear("File Read Error with \"" + missing + "\"");
}

}  // namespace
}  // namespace tandrix::xserver
