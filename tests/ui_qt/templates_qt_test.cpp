// The main window's and the about box's templates drawn by the Qt backend: every control
// inside the window, and a screenshot of each in the build folder.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QTimer>
#include <QWidget>

#include "platform/window/dialog.h"
#include "platform/window/qt/qt_backend.h"
#include "support/process_state_fixture.h"
#include "ui/about_box.h"
#include "ui/app_state.h"
#include "ui/control_ids.h"
#include "ui/main_template.h"

namespace tandrix {
namespace {

using namespace platform;

class TemplatesQtTest : public test::ProcessStateTest {
  protected:
    void SetUp() override { ASSERT_TRUE(qt::EnsureApplication()); }

    // Opens the template, checks that every control lies inside the window, saves a
    // screenshot and closes it.
    void Draw(const DialogTemplate& t, const char* screenshot) {
        RegisterDialogTemplate(&t);
        QTimer::singleShot(0, [screenshot, id = t.resourceId] {
            QWidget* window = nullptr;
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top->objectName() == QString("dialog_%1").arg(id) && top->isVisible()) {
                    window = top;
                }
            }
            ASSERT_NE(window, nullptr);
            for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                const QRect r = child->geometry();
                EXPECT_GE(r.left(), 0) << child->objectName().toStdString();
                EXPECT_GE(r.top(), 0) << child->objectName().toStdString();
                EXPECT_LE(r.right(), window->width()) << child->objectName().toStdString();
                EXPECT_LE(r.bottom(), window->height()) << child->objectName().toStdString();
            }
            // Screen readers find every control by a name and a role.
            for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                QAccessibleInterface* a = QAccessible::queryAccessibleInterface(child);
                ASSERT_NE(a, nullptr) << child->objectName().toStdString();
                if (child->objectName().startsWith("static_"))
                    continue;
                EXPECT_FALSE(a->text(QAccessible::Name).isEmpty())
                    << child->objectName().toStdString();
                EXPECT_NE(a->role(), QAccessible::NoRole) << child->objectName().toStdString();
            }
            const QString path = QString(TANDRIX_BUILD_DIR) + "/" + screenshot;
            EXPECT_TRUE(window->grab().save(path));
            // Closing goes through the dialog manager like any other input.
            window->close();
        });
    }
};

INT_PTR CloseOnCancelProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        SetDlgItemTextA(dialog, InputPathEdit, "None Selected");
        SetDlgItemTextA(dialog, OutputDirEdit, "/home/user/Desktop");
        CheckDlgButton(dialog, XorModeRadio, BST_CHECKED);
        CheckDlgButton(dialog, FileKeyRadio, BST_CHECKED);
        SendMessageA(GetDlgItem(dialog, KeyDriveCombo), CB_INSERTSTRING, 0,
                     reinterpret_cast<LPARAM>("E"));
        SendMessageA(GetDlgItem(dialog, KeyDriveCombo), CB_SETCURSEL, 0, 0);
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL)
        EndDialog(dialog, IDCANCEL);
    return message == WM_COMMAND ? TRUE : FALSE;
}

TEST_F(TemplatesQtTest, MainWindowFitsItsControls) {
    const DialogTemplate& t = MainDialogTemplate();
    Draw(t, "main-window.png");
    EXPECT_EQ(
        DialogBoxParamA(nullptr, MAKEINTRESOURCEA(t.resourceId), nullptr, CloseOnCancelProc, 0),
        IDCANCEL);
}

TEST_F(TemplatesQtTest, AboutBoxFitsItsControls) {
    App().programDir = "/usr/lib/tandrix/";
    App().dataDir = "/home/user/.local/share/Orvantek/Tandrix/";
    // The about box ignores the close box; its own Close button ends it.
    QTimer::singleShot(50, [] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == "dialog_1025" && top->isVisible()) {
                QWidget* close = top->findChild<QWidget*>(QString("control_%1").arg(1));
                if (close != nullptr)
                    QMetaObject::invokeMethod(close, "click");
            }
        }
    });
    Draw(kAboutTemplate, "about-box.png");
    AboutCommand(nullptr);
    EXPECT_EQ(App().aboutOpen, 0u);
}

}  // namespace
}  // namespace tandrix
