// The window role between threads: which thread runs a dialog when a driver call holds the
// role at the moment another thread asks for the dialog.
#include <atomic>
#include <future>
#include <thread>

#include "platform/testing/hooks.h"
#include "platform/window/window_model.h"
#include "platform/window_test_dialog.h"

namespace tandrix::test {
namespace {

namespace window = platform::window;

class WindowRoleTest : public WindowTest {
  protected:
    void TearDown() override {
        window::SetRoleWaitHookForTesting(nullptr);
        WindowTest::TearDown();
    }
};

// The driver's thread must not inherit the dialog: it would sit in the dialog's loop waiting
// for input that only it can send.
TEST_F(WindowRoleTest, DialogAskedWhileADriverCallHoldsTheRoleRunsOnTheAskersThread) {
    std::atomic<bool> askerWaits{false};
    window::SetRoleWaitHookForTesting([&] {
        askerWaits.store(true);
        askerWaits.notify_all();
    });
    std::thread::id asker;
    // A dialog run on any other thread ends at once, so the test fails instead of hanging.
    std::atomic<bool> ranElsewhere{false};
    recorder_.onInit = [&](HWND d) {
        if (std::this_thread::get_id() != asker) {
            ranElsewhere.store(true);
            EndDialog(d, -7);
        }
    };
    // As WaitForDialog does before any dialog exists: take the role for a look at the model.
    window::RunOnWindowThread(nullptr, [&] {
        answer_ = std::async(std::launch::async, [&asker] {
            asker = std::this_thread::get_id();
            return DialogBoxParamA(nullptr, MAKEINTRESOURCEA(kTestTemplate), nullptr, RecordingProc,
                                   0);
        });
        askerWaits.wait(false);
    });
    window::SetRoleWaitHookForTesting(nullptr);
    ASSERT_FALSE(ranElsewhere.load());
    HWND d = driver::WaitForDialog(kTestTemplate);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(recorder_.procThread, asker);
    EXPECT_TRUE(driver::PressKey(d, driver::Key::Escape));
    EXPECT_EQ(Result(), IDCANCEL);
}

}  // namespace
}  // namespace tandrix::test
