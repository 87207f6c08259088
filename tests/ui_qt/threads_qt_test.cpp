// The Qt backend's window thread: a prompt asked from another thread while a dialog is open
// is shown by the window thread, owned by the dialog, and its answer reaches the asker.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <thread>

#include "platform/window/dialog.h"
#include "platform/window/qt/qt_backend.h"
#include "support/process_state_fixture.h"
#include "ui/app_state.h"
#include "ui/control_ids.h"
#include "ui/prompt_box.h"
#include "ui/prompt_template.h"

namespace tandrix {
namespace {

using namespace platform;

std::thread g_asker;
std::atomic<int> g_answer{0};
std::atomic<int> g_ownerCommands{0};

// The prompt's template stands in for any owner dialog; its procedure asks from a helper.
INT_PTR OwnerProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        g_asker = std::thread([dialog] {
            g_answer = ShowPrompt("Cannot read the file", "OK", "Open ReadMe", false, dialog);
            EndDialog(dialog, 5);
        });
        return TRUE;
    }
    if (message == WM_COMMAND) {
        if (LOWORD(wParam) == PromptButton1)
            ++g_ownerCommands;
        return TRUE;
    }
    return FALSE;
}

using ThreadsQtTest = test::ProcessStateTest;

TEST_F(ThreadsQtTest, PromptFromAnotherThreadIsShownByTheWindowThreadAndAnswered) {
    ASSERT_TRUE(qt::EnsureApplication());
    static DialogTemplate ownerTemplate = kPromptTemplate;
    ownerTemplate.resourceId = 950;
    ownerTemplate.title = "Owner";
    RegisterDialogTemplate(&ownerTemplate);
    // Look for the box from inside the window thread's loop until it is there.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&poll] {
        QWidget* owner = nullptr;
        QWidget* box = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible())
                continue;
            if (top->objectName() == "dialog_1601")
                box = top;
            if (top->objectName() == "dialog_950")
                owner = top;
        }
        if (box == nullptr || owner == nullptr)
            return;
        poll.stop();
        // Input to the owner does not reach it while the box is open.
        QTest::mouseClick(owner->findChild<QAbstractButton*>("control_1"), Qt::LeftButton);
        QTest::mouseClick(box->findChild<QAbstractButton*>("control_2"), Qt::LeftButton);
    });
    poll.start(10);
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(950), nullptr, OwnerProc, 0), 5);
    g_asker.join();
    EXPECT_EQ(g_answer.load(), 2);
    EXPECT_EQ(g_ownerCommands.load(), 0);
}

}  // namespace
}  // namespace tandrix
