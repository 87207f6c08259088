// The main window's and the about box's templates drawn by the Qt backend: every control
// inside the window, and a screenshot of each in the build folder; the dialog font under
// the desktop fonts people have.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QWidget>
#include <functional>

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

    // Opens the template, checks that every control lies inside the window, runs check on
    // it, saves a screenshot and closes it.
    void Draw(const DialogTemplate& t, const char* screenshot,
              std::function<void(QWidget*)> check = {}) {
        RegisterDialogTemplate(&t);
        QTimer::singleShot(0, [screenshot, check, id = t.resourceId] {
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
            if (check)
                check(window);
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

// Every caption of the window has room for its text: a label its width, a radio button or
// check box what its mark leaves of it.
void ExpectCaptionsFit(QWidget* window) {
    for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        QString text;
        int room = child->width();
        if (auto* label = qobject_cast<QLabel*>(child); label != nullptr && !label->wordWrap())
            text = label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(child)) {
            text = button->text();
            const bool radio = qobject_cast<QRadioButton*>(button) != nullptr;
            if (radio || qobject_cast<QCheckBox*>(button) != nullptr) {
                QStyleOptionButton option;
                option.initFrom(button);
                room = button->style()
                           ->subElementRect(
                               radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents,
                               &option, button)
                           .width();
            }
        }
        text.remove('&');
        if (text.isEmpty())
            continue;
        EXPECT_LE(QFontMetrics(child->font()).horizontalAdvance(text), room)
            << text.toStdString() << " in " << QFontInfo(child->font()).family().toStdString()
            << " " << child->font().pointSizeF();
    }
}

// The desktop's general font as a desktop sets it, for one test; the application's own
// comes back after it.
class DesktopFontQtTest : public TemplatesQtTest {
  protected:
    void SetUp() override {
        TemplatesQtTest::SetUp();
        before_ = QApplication::font();
    }
    void TearDown() override { QApplication::setFont(before_); }

  private:
    QFont before_;
};

TEST_F(DesktopFontQtTest, TheDialogFontIsTheDesktopsWhenProportionalElseLiberationSans) {
    const struct Case {
        const char* desktop;
        const char* drawn;  // null: whatever fontconfig draws for it
        const char* screenshot;
    } cases[] = {
        {"Liberation Mono", "Liberation Sans", "main-window-desktop-mono.png"},
        {"DejaVu Sans Mono", "Liberation Sans", "main-window-desktop-dejavu-mono.png"},
        {"", "Liberation Sans", "main-window-desktop-none.png"},
        // fontconfig's stand-in, which is proportional here.
        {"No Such Family", nullptr, "main-window-desktop-missing.png"},
        {"DejaVu Sans", "DejaVu Sans", "main-window-desktop-dejavu.png"},
        {"DejaVu Serif", "DejaVu Serif", "main-window-desktop-serif.png"},
    };
    const DialogTemplate& t = MainDialogTemplate();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desktop);
        QApplication::setFont(QFont(c.desktop, 8));
        Draw(t, c.screenshot, [&c](QWidget* window) {
            if (c.drawn != nullptr) {
                EXPECT_EQ(QFontInfo(window->font()).family().toStdString(), c.drawn);
            }
            EXPECT_FALSE(QFontInfo(window->font()).fixedPitch());
            ExpectCaptionsFit(window);
        });
        EXPECT_EQ(
            DialogBoxParamA(nullptr, MAKEINTRESOURCEA(t.resourceId), nullptr, CloseOnCancelProc, 0),
            IDCANCEL);
    }
}

// A desktop font larger than the template's 8 points makes the whole window grow with it, as
// far as the screen allows; a smaller one leaves the template's size.
TEST_F(DesktopFontQtTest, TheDialogFontTakesALargerDesktopSizeAsFarAsTheScreenAllows) {
    const struct Case {
        double desktop;
        double drawn;  // 0: the largest size that fits the screen
        const char* screenshot;
    } cases[] = {
        {6, 8, "main-window-desktop-6pt.png"},
        {8, 8, "main-window-desktop-8pt.png"},
        {10, 10, "main-window-desktop-10pt.png"},
        {40, 0, "main-window-desktop-40pt.png"},
    };
    const DialogTemplate& t = MainDialogTemplate();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desktop);
        QFont desktop("DejaVu Sans");
        desktop.setPointSizeF(c.desktop);
        QApplication::setFont(desktop);
        Draw(t, c.screenshot, [&c](QWidget* window) {
            const double drawn = window->font().pointSizeF();
            const QSize area = window->screen()->availableGeometry().size();
            EXPECT_LE(window->width(), area.width());
            EXPECT_LE(window->height(), area.height());
            if (c.drawn > 0) {
                EXPECT_EQ(drawn, c.drawn);
            } else {
                // Smaller than asked, larger than the template's, and the screen all but full.
                EXPECT_LT(drawn, c.desktop);
                EXPECT_GT(drawn, 8);
                EXPECT_TRUE(window->width() * 10 > area.width() * 9 ||
                            window->height() * 10 > area.height() * 9)
                    << window->width() << " x " << window->height();
            }
            ExpectCaptionsFit(window);
        });
        EXPECT_EQ(
            DialogBoxParamA(nullptr, MAKEINTRESOURCEA(t.resourceId), nullptr, CloseOnCancelProc, 0),
            IDCANCEL);
    }
}

// Run by its own ctest entry under a fontconfig set-up (FONTCONFIG_FILE) that draws the
// default family monospace, as a system installed without Recommends does.
TEST_F(DesktopFontQtTest, AMonospaceDefaultOfFontconfigGivesWayToLiberationSans) {
    if (qEnvironmentVariableIsEmpty("FONTCONFIG_FILE"))
        GTEST_SKIP() << "runs under tests/fixtures/fontconfig/monospace-default.conf";
    ASSERT_TRUE(QFontInfo(QApplication::font()).fixedPitch());
    const DialogTemplate& t = MainDialogTemplate();
    Draw(t, "main-window-fontconfig-mono.png", [](QWidget* window) {
        EXPECT_EQ(QFontInfo(window->font()).family().toStdString(), "Liberation Sans");
        ExpectCaptionsFit(window);
    });
    EXPECT_EQ(
        DialogBoxParamA(nullptr, MAKEINTRESOURCEA(t.resourceId), nullptr, CloseOnCancelProc, 0),
        IDCANCEL);
}

}  // namespace
}  // namespace tandrix
