// How the windows answer what a compositor or window manager asks of them, under the offscreen
// platform: a box over its owner is modal to it as Qt tells the desktop (transient parent and
// window modality), no window of ours stays maximised (they have a fixed size), and an owner
// that the user activates while its box is open brings the box forward.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <functional>

#include "platform/window/dialog.h"
#include "platform/window/qt/qt_backend.h"
#include "support/process_state_fixture.h"
#include "ui/app_state.h"
#include "ui/control_ids.h"
#include "ui/prompt_box.h"

namespace tandrix {
namespace {

using namespace platform;

constexpr int kOwnerId = 961;
constexpr DialogControl kControls[] = {
    {ControlClass::Button, IDCANCEL, "Cancel", 70, 30, 50, 14,
     WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
};
// As the main window: a system menu and a minimise box.
const DialogTemplate kOwner = {
    kOwnerId,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_CENTER,
    0,
    0,
    0,
    140,
    60,
    "Owner",
    "MS Sans Serif",
    8,
    1,
    kControls,
    sizeof kControls / sizeof kControls[0],
};

// What the test does with the owner and its box once both are open.
std::function<void(QWidget* owner, QWidget* box)>* g_act = nullptr;

QWidget* VisibleTop(const QString& name) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == name && top->isVisible())
            return top;
    }
    return nullptr;
}

INT_PTR OwnerProc(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) {
        QTimer::singleShot(0, [dialog] {
            // Acts from inside the box's own loop.
            QTimer::singleShot(0, [] {
                QWidget* box = VisibleTop("dialog_1601");
                ASSERT_NE(box, nullptr);
                (*g_act)(VisibleTop(QString("dialog_%1").arg(kOwnerId)), box);
                QMetaObject::invokeMethod(box->findChild<QAbstractButton*>("control_1"), "click");
            });
            ShowPrompt("File Too Big", "OK", "Quit Tandrix", false, dialog);
            EndDialog(dialog, 90);
        });
        return TRUE;
    }
    return FALSE;
}

class WindowStatesQtTest : public test::ProcessStateTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(qt::EnsureApplication());
        RegisterDialogTemplate(&kOwner);
    }
    void TearDown() override { g_act = nullptr; }

    // Opens the owner, its box over it, runs act on both, and closes them.
    void WithBoxOverOwner(std::function<void(QWidget* owner, QWidget* box)> act) {
        g_act = &act;
        EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(kOwnerId), nullptr, OwnerProc, 0), 90);
    }
};

TEST_F(WindowStatesQtTest, ABoxIsModalToItsOwnerAsQtTellsTheDesktop) {
    WithBoxOverOwner([](QWidget* owner, QWidget* box) {
        ASSERT_NE(owner, nullptr);
        EXPECT_EQ(box->windowHandle()->transientParent(), owner->windowHandle());
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        EXPECT_EQ(owner->windowModality(), Qt::NonModal);
        // Neither offers maximising.
        EXPECT_FALSE(owner->windowFlags() & Qt::WindowMaximizeButtonHint);
        EXPECT_FALSE(box->windowFlags() & Qt::WindowMaximizeButtonHint);
    });
}

TEST_F(WindowStatesQtTest, NoWindowStaysMaximised) {
    WithBoxOverOwner([](QWidget* owner, QWidget* box) {
        for (QWidget* window : {owner, box}) {
            SCOPED_TRACE(window->objectName().toStdString());
            const QSize size = window->size();
            // As a maximise button asks it (Qt's own decorations on Wayland draw one whatever
            // the window's flags).
            window->setWindowState(Qt::WindowMaximized);
            ASSERT_TRUE(window->isMaximized());
            EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isMaximized(); }));
            EXPECT_EQ(window->size(), size);
        }
    });
}

TEST_F(WindowStatesQtTest, AnOwnerActivatedBringsItsBoxForward) {
    WithBoxOverOwner([](QWidget* owner, QWidget* box) {
        owner->activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == box; }))
            << (QApplication::activeWindow() != nullptr
                    ? QApplication::activeWindow()->objectName().toStdString()
                    : "none");
        EXPECT_TRUE(box->isVisible());
    });
}

}  // namespace
}  // namespace tandrix
