// A fixture for the main window tests: fresh application state and registry, a temporary
// folder holding the home folder, the XDG folders (desktop and documents among them) and the
// test's files, no removable drives, and the main window run on a thread of its own.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/fault_injection.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/testing/hooks.h"
#include "platform/window/headless/driver.h"
#include "support/files.h"
#include "support/installed_program.h"
#include "support/user_environment.h"
#include "support/waiting.h"
#include "ui/app_state.h"
#include "ui/control_ids.h"
#include "ui/job_control.h"
#include "ui/main_window.h"
#include "ui/startup_thread.h"

namespace tandrix::test {

namespace hl = platform::headless;
using platform::HWND;

// Waits for a condition another thread makes true; false when it never came (the waiting
// calls' own limit), so a failing test ends instead of hanging.
inline bool WaitUntil(const std::function<bool()>& condition) {
    return test::WaitFor(condition, std::chrono::milliseconds(hl::kWaitMilliseconds));
}

class MainWindowTest : public test::TempFolderTest {
  public:
    MainWindowTest() : TempFolderTest("window") {}
    void SetUp() override {
        const test::UserFolders folders = test::UseUserEnvironment(dir_);
        test::AddDesktopAndDocuments(folders);
        desktop_ = folders.home + "/Desktop";
        documents_ = folders.home + "/Documents";
        test::UseInstalledProgram(dir_);
    }

    void TearDown() override {
        // The user's way out, or the dialog manager's when a test left Close unreachable.
        if (window_ != nullptr && platform::IsWindow(window_) && !hl::Click(window_, CloseButton))
            platform::EndDialog(window_, 0);
        if (result_.valid())
            result_.wait();
        // A job the test left running must not write into the folder as it goes.
        WaitUntil([] { return !JobThreadRunning(); });
        SetStartupThreadHoldForTesting(nullptr);
        WaitUntil([] { return !StartupThreadRunning(); });
    }

    // Opens the main window with these arguments after the program's name, and waits until
    // its start-up thread has finished unless told not to.
    void Open(const std::vector<std::string>& arguments = {}, bool waitForStartup = true) {
        std::vector<std::string> words = {dir_ + "/program/tandrix"};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        platform::InitialiseProcess(static_cast<int>(argv.size()), argv.data());
        fileDialogsBefore_ = hl::FileDialogsSeen().size();
        folderDialogsBefore_ = hl::FolderDialogsSeen().size();
        result_ = std::async(std::launch::async, [] { return OpenMainWindow(); });
        // Any driver call made before the window thread runs its dialog could become the
        // window thread itself and run the dialog there; the opening's mainWindow says the
        // dialog's own thread has it.
        ASSERT_TRUE(WaitUntil([] { return App().mainWindow.load() != nullptr; }));
        window_ = hl::WaitForDialog(kMainDialogTemplate);
        ASSERT_NE(window_, nullptr);
        if (waitForStartup)
            WaitForStartup();
    }
    void WaitForStartup() {
        ASSERT_TRUE(WaitUntil([] { return StartupFinished(); }));
        hl::Settle();
    }

    // The status OpenMainWindow answered once the window closed; -1 when it stays open.
    int ClosedStatus() {
        if (!hl::WaitUntilClosed(window_) || !result_.valid())
            return -1;
        return result_.get();
    }

    // The newest prompt box's text, waiting for it; empty when none appeared.
    static std::string PromptText(HWND* box = nullptr) {
        const HWND prompt = hl::WaitForDialog(kPromptDialogTemplate);
        if (box != nullptr)
            *box = prompt;
        return prompt == nullptr ? std::string() : hl::TextOf(prompt, PromptTextEdit);
    }
    // Answers the newest prompt with button 1 or 2 and answers its text.
    static std::string AnswerPrompt(int button) {
        HWND box = nullptr;
        const std::string text = PromptText(&box);
        if (box != nullptr) {
            hl::Click(box, button);
            hl::WaitUntilClosed(box);
        }
        return text;
    }

    // Lets the running job's thread finish and fires the job timer once: the report opens.
    void FinishJob() {
        ASSERT_TRUE(WaitUntil([] { return !JobThreadRunning(); }));
        ASSERT_TRUE(hl::FireTimer(window_, kJobTimer));
    }
    // FinishJob, then answers the report; answers the report's text.
    std::string FinishJobAndAnswer(int button = 1) {
        FinishJob();
        return AnswerPrompt(button);
    }

    // The driver keeps what it saw for the whole process; these are this test's.
    std::vector<hl::FileDialogSeen> FileDialogs() const {
        std::vector<hl::FileDialogSeen> seen = hl::FileDialogsSeen();
        seen.erase(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(fileDialogsBefore_));
        return seen;
    }
    std::vector<hl::FolderDialogSeen> FolderDialogs() const {
        std::vector<hl::FolderDialogSeen> seen = hl::FolderDialogsSeen();
        seen.erase(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(folderDialogsBefore_));
        return seen;
    }

    // Writes name inside the test's folder and answers its path.
    std::string WriteBytes(const std::string& name, const std::string& bytes) const {
        return WriteInFolder(name, bytes);
    }

    // Drops one file on the main window, as a user drags it there.
    void Drop(const std::string& path) {
        ASSERT_TRUE(hl::DropFiles(window_, {path}));
        hl::Settle();
    }
    // Presses the go button and lets the job run to its report, which must be a success.
    void Go() {
        ASSERT_TRUE(hl::Click(window_, GoButton));
        EXPECT_EQ(FinishJobAndAnswer().rfind("Finished XORing in ", 0), 0u);
        hl::Settle();
    }
    // Closes the main window, if one is open, and makes the state fresh for the next case of a
    // table.
    void CloseForNextCase() {
        if (window_ != nullptr) {
            ASSERT_TRUE(hl::Click(window_, CloseButton));
            EXPECT_EQ(ClosedStatus(), 0);
            window_ = nullptr;
        }
        test::ResetForNextCase();
        App().instanceHandle = platform::GetModuleHandleA(nullptr);
        App().programDir = dir_ + "/program/";
    }

    // Chooses an input through the input button and the file dialog.
    void ChooseInput(const std::string& path) {
        hl::AnswerNextFileDialog(path);
        ASSERT_TRUE(hl::Click(window_, ChooseInputButton));
        hl::Settle();
    }
    void ChooseKeyFile(const std::string& path) {
        hl::AnswerNextFileDialog(path);
        ASSERT_TRUE(hl::Click(window_, ChooseKeyFileButton));
        hl::Settle();
    }

    std::string desktop_;
    std::string documents_;
    HWND window_ = nullptr;
    std::size_t fileDialogsBefore_ = 0;
    std::size_t folderDialogsBefore_ = 0;
    std::future<int> result_;
};

}  // namespace tandrix::test
