// A fixture for tests of the real program under a real X server: a session of the test's own
// (tests/support/x_session.h), a folder for the test's files and the program's user data, and
// the program started in that session with the Qt backend.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/program_runner.h"
#include "support/x_session.h"

namespace tandrix::xserver {

using test::AccessibleObject;
using test::BackgroundProgram;
using test::EnvChange;

inline constexpr const char* kMainTitle = "Tandrix 1.4";

class XServerTest : public test::TempFolderTest {
  protected:
    XServerTest() : TempFolderTest("xserver") {}

    void SetUp() override {
        const std::string missing = test::MissingSessionTools();
        if (!missing.empty()) {
            // CI installs every tool through scripts/install-deps.sh, so there a missing one
            // is a fault of the set-up, not a reason to pass quietly.
            if (std::getenv("CI") != nullptr)
                FAIL() << "missing for the X server tests: " << missing;
            GTEST_SKIP() << "missing for the X server tests: " << missing
                         << " (scripts/install-deps.sh installs them)";
        }
        session_.emplace();
    }

    // The program with args, its user data in the test's folder and only drive C (unless env
    // gives its own drives), so that no medium of the machine's shows in the window.
    BackgroundProgram StartTandrix(const std::vector<std::string>& args,
                                   std::vector<EnvChange> env = {}) {
        if (std::none_of(env.begin(), env.end(),
                         [](const EnvChange& change) { return change.first == "TANDRIX_DRIVES"; }))
            env.emplace_back("TANDRIX_DRIVES", "C=/:fixed");
        return session_->Start(TANDRIX_EXE, args, Path("user"), env);
    }

    // The main window of the program, once the start-up thread has loaded the input: the go
    // button then reads goCaption.
    std::string WaitForMainWindow(const BackgroundProgram& program, const std::string& goCaption) {
        const std::string window = session_->WaitForWindow(kMainTitle, program.pid());
        session_->WaitForAccessible(program.pid(), "push button", goCaption);
        return window;
    }

    // Clicks the middle of a control once it shows and is enabled, found in the
    // accessibility tree.
    void ClickControl(const BackgroundProgram& program, const std::string& role,
                      const std::string& name) {
        const AccessibleObject control =
            session_->WaitForAccessible(program.pid(), role, name, {"showing", "enabled"});
        session_->Click(control.CenterX(), control.CenterY());
    }

    // Starts a Classic-mode job with a key string typed on the keyboard, from the main
    // window with its input loaded.
    void StartStringKeyJob(const BackgroundProgram& program, const std::string& window,
                           const std::string& key) {
        ClickControl(program, "radio button", "Classic (More user friendly but less secure)");
        session_->WaitForAccessible(program.pid(), "push button", "Go Tandrix!");
        ClickControl(program, "radio button", "String");
        ClickControl(program, "password text", "String used to EnCrypt/DeCrypt");
        session_->Type(window, key);
        ClickControl(program, "push button", "Go Tandrix!");
    }

    // A screenshot of the whole screen in the build folder; answers its path.
    std::string Screenshot(const std::string& name) {
        const std::string path = std::string(TANDRIX_BUILD_DIR) + "/xserver-" + name + ".png";
        session_->Screenshot(path);
        return path;
    }

    std::optional<test::XSession> session_;
};

}  // namespace tandrix::xserver
