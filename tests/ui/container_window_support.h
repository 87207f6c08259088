// A main window for tests of input loading and key files: the real template with a bare
// procedure (no start-up thread, no commands), run on a window thread of its own, and a way
// to run an operation while answering the prompts it shows, as a user would.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "platform/window/dialog.h"
#include "platform/window/headless/driver.h"
#include "ui/control_ids.h"
#include "ui/main_template.h"

namespace tandrix::test {

namespace driver = platform::headless;

inline platform::INT_PTR BareMainProc(platform::HWND dialog, platform::UINT message,
                                      platform::WPARAM wParam, platform::LPARAM) {
    if (message == platform::WM_INITDIALOG)
        return platform::TRUE;
    if (message == platform::WM_COMMAND && platform::LOWORD(wParam) == platform::IDCANCEL) {
        platform::EndDialog(dialog, 0);
        return platform::TRUE;
    }
    return platform::FALSE;
}

// The main window's template and controls, open until the object goes or the dialog ends.
class MainDialog {
  public:
    MainDialog() {
        platform::RegisterDialogTemplate(&MainDialogTemplate());
        result_ = std::async(std::launch::async, [] {
            return platform::DialogBoxParamA(
                nullptr, platform::MAKEINTRESOURCEA(kMainDialogTemplate), nullptr, BareMainProc, 0);
        });
        handle_ = driver::WaitForDialog(kMainDialogTemplate);
        EXPECT_NE(handle_, nullptr);
    }
    ~MainDialog() {
        for (platform::HWND d : driver::OpenDialogs()) platform::EndDialog(d, 0);
        result_.wait();
    }
    MainDialog(const MainDialog&) = delete;
    MainDialog& operator=(const MainDialog&) = delete;

    platform::HWND Handle() const { return handle_; }
    bool Closed() const { return driver::WaitUntilClosed(handle_, 0); }

    std::string Text(int id) const { return driver::TextOf(handle_, id); }
    bool Checked(int id) const { return driver::CheckOf(handle_, id) == platform::BST_CHECKED; }
    void SetText(int id, const std::string& text) const {
        platform::SetDlgItemTextA(handle_, id, text.c_str());
    }
    void SetCheck(int id, bool checked) const {
        platform::CheckDlgButton(handle_, id,
                                 checked ? platform::BST_CHECKED : platform::BST_UNCHECKED);
    }

  private:
    platform::HWND handle_ = nullptr;
    std::future<platform::INT_PTR> result_;
};

// A prompt as the user saw it.
struct PromptSeen {
    std::string text;
    std::string caption1;
    std::string caption2;
    bool smallText = false;
};

// Runs work on a thread of its own and answers its prompts in turn with answers (1 for
// any beyond them); answers what the prompts showed once work has returned. whileOpen, when
// given, runs while each prompt is open, before it is answered, as whatever happens while a
// user thinks.
inline std::vector<PromptSeen> RunAnswering(
    const std::function<void()>& work, std::vector<int> answers = {},
    const std::function<void(const PromptSeen&)>& whileOpen = {}) {
    std::future<void> done = std::async(std::launch::async, work);
    std::vector<PromptSeen> seen;
    while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        const platform::HWND box = driver::WaitForDialog(kPromptDialogTemplate, 20);
        if (box == nullptr)
            continue;
        PromptSeen prompt;
        prompt.text = driver::TextOf(box, PromptTextEdit);
        prompt.caption1 = driver::TextOf(box, PromptButton1);
        prompt.caption2 = driver::TextOf(box, PromptButton2);
        prompt.smallText = driver::FontOf(box, PromptTextEdit).height == 16;
        seen.push_back(prompt);
        if (whileOpen)
            whileOpen(prompt);
        const int answer = seen.size() <= answers.size() ? answers[seen.size() - 1] : 1;
        EXPECT_TRUE(driver::Click(box, answer == 2 ? PromptButton2 : PromptButton1));
        EXPECT_TRUE(driver::WaitUntilClosed(box));
    }
    done.get();
    return seen;
}

}  // namespace tandrix::test
