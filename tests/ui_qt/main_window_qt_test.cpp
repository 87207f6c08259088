// The real main window under the offscreen platform: opened, loaded through Qt's own file
// dialog and a drop, a job run to its report through Qt's timer and clicks. Screenshots of
// the idle, loaded (XOR and Classic) and running states go to the build folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDropEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/registry.h"
#include "platform/window/dialog.h"
#include "platform/window/qt/qt_backend.h"
#include "support/files.h"
#include "support/installed_program.h"
#include "support/user_environment.h"
#include "ui/app_state.h"
#include "ui/control_ids.h"
#include "ui/job_control.h"
#include "ui/main_window.h"
#include "ui/startup_thread.h"

namespace tandrix {
namespace {

// Runs the complete main window on scripted user input and checks its controls, its layout and the
// file a job leaves behind. SetUp prepares a user environment and an installed program under dir_
// before it initialises the process. RunWindow queues a test's script and then blocks in
// OpenMainWindow; the script starts inside the window's loop once startup has finished, and its
// last click on Close lets the call return its status. TearDown then waits for the job and startup
// threads. The waits poll for a condition and give up after kWaitMs, 20 seconds, so a fast machine
// isn't held up.
constexpr int kWaitMs = 20000;

class MainWindowQtTest : public test::TempFolderTest {
  protected:
    MainWindowQtTest() : TempFolderTest("window-qt") {}
    void SetUp() override {
        ASSERT_TRUE(platform::qt::EnsureApplication());
        const test::UserFolders folders = test::UseUserEnvironment(dir_);
        test::AddDesktopAndDocuments(folders);
        desktop_ = folders.home + "/Desktop";
        test::UseInstalledProgram(dir_);
        std::string program = dir_ + "/program/tandrix";
        char* argv[] = {program.data()};
        platform::InitialiseProcess(1, argv);
    }
    void TearDown() override {
        // qWaitFor keeps Qt events running during the wait. Once both threads are done, nothing of
        // theirs can reach into the next test.
        EXPECT_TRUE(QTest::qWaitFor([] { return !JobThreadRunning() && !StartupThreadRunning(); },
                                    kWaitMs));
    }

    // Runs the window; script acts on it from inside its modal loop and must close it.
    int RunWindow(std::function<void(QWidget*)> script) {
        QTimer::singleShot(0, [script] {
            QWidget* window = nullptr;
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    // Looked up afresh on each poll, since the window may not exist yet when the
                    // timer first fires. Waiting for StartupFinished as well keeps the script from
                    // reading controls that startup may still be changing.
                    window = platform::qt::WidgetOf(App().mainWindow.load());
                    return window != nullptr && window->isVisible() && StartupFinished();
                },
                kWaitMs));
            script(window);
        });
        return OpenMainWindow();
    }

    // Looks a control up by its id: 7 would give control_7. The answer is null if there is no such
    // child or it isn't a T, so T has to match the widget's real class before the result is used.
    template <class T = QWidget>
    static T* Control(QWidget* window, int id) {
        return window->findChild<T*>(QString("control_%1").arg(id));
    }
    static void Screenshot(QWidget* window, const char* name) {
        const QString path = QString(TANDRIX_BUILD_DIR) + "/" + name;
        EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
    }
    static QWidget* VisibleTop(const QString& name) {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == name && top->isVisible())
                return top;
        }
        return nullptr;
    }

    // Nothing clipped or overlapping: every visible control inside the window, every text
    // inside its control, no two controls on top of each other, and each control either
    // inside a group box or clear of it.
    static void ExpectTidyLayout(QWidget* window) {
        std::vector<QWidget*> boxes;
        std::vector<QWidget*> controls;
        // Direct children share the window's coordinates, so their rectangles can be compared
        // without mapping. Controls are siblings of the group boxes that frame them, not their
        // children.
        for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // What is hidden in the current state may overlap freely, so the tests repeat the
            // check in the idle, loaded and running states.
            if (!child->isVisible())
                continue;
            const std::string name = child->objectName().toStdString();
            const QRect r = child->geometry();
            EXPECT_TRUE(window->rect().contains(r)) << name;
            (qobject_cast<QGroupBox*>(child) != nullptr ? boxes : controls).push_back(child);
            if (auto* button = qobject_cast<QAbstractButton*>(child)) {
                // Check boxes and radio buttons draw their mark before the text.
                const int mark = button->inherits("QPushButton") ? 8 : 18;
                // The mark is room kept beside the text: 8 pixels on a push button, so one 60 wide
                // may hold at most 52 of text, and 18 on other buttons.
                EXPECT_LE(QFontMetrics(button->font()).horizontalAdvance(button->text()) + mark,
                          r.width())
                    << name << " \"" << button->text().toStdString() << "\"";
                EXPECT_LE(QFontMetrics(button->font()).height(), r.height()) << name;
            }
            // A label with a picture shows that and not its text, so measuring the text would
            // prove nothing.
            if (auto* label = qobject_cast<QLabel*>(child);
                label != nullptr && label->pixmap().isNull()) {
                EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), r.width())
                    << name << " \"" << label->text().toStdString() << "\"";
            }
            // Just the height is checked, because an edit scrolls text that is wider than itself.
            if (auto* edit = qobject_cast<QLineEdit*>(child)) {
                EXPECT_LE(QFontMetrics(edit->font()).height(), r.height()) << name;
            }
        }
        // While a job runs the bar lies over the bottom row, About included, as the template
        // places it; it is the last control, so it is drawn on top.
        const auto coverable = [](QWidget* a, QWidget* b) {
            // The order in which findChildren gives the two isn't relied on, so the pair is
            // matched both ways round.
            const QString bar = QString("control_%1").arg(ProgressBar);
            const QString about = QString("control_%1").arg(AboutButton);
            return (a->objectName() == bar && b->objectName() == about) ||
                   (a->objectName() == about && b->objectName() == bar);
        };
        for (std::size_t i = 0; i < controls.size(); ++i) {
            // Starting at i + 1 compares each pair once. Neighbours that merely touch pass: a
            // control covering x 0 to 9 doesn't intersect one that starts at 10.
            for (std::size_t j = i + 1; j < controls.size(); ++j) {
                if (coverable(controls[i], controls[j]))
                    continue;
                EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
                    << controls[i]->objectName().toStdString() << " and "
                    << controls[j]->objectName().toStdString();
            }
            for (QWidget* box : boxes) {
                const QRect c = controls[i]->geometry();
                const QRect b = box->geometry();
                // Fails just when a control crosses a box's frame, being partly in and partly out.
                EXPECT_TRUE(b.contains(c) || !b.intersects(c))
                    << controls[i]->objectName().toStdString() << " across "
                    << qobject_cast<QGroupBox*>(box)->title().toStdString();
            }
        }
    }

    std::string desktop_;
};

TEST_F(MainWindowQtTest, IdleWindowIsTidyAndMasksTheKeyString) {
    const int status = RunWindow([](QWidget* window) {
        EXPECT_EQ(window->windowTitle(), "Tandrix 1.4");
        EXPECT_TRUE(window->acceptDrops());
        EXPECT_EQ(Control<QLineEdit>(window, InputPathEdit)->text(), "None Selected");
        EXPECT_FALSE(Control(window, ProgressBar)->isVisible());
        EXPECT_TRUE(Control(window, HelpButton)->isVisible());
        EXPECT_FALSE(Control(window, GoButton)->isEnabled());
        EXPECT_EQ(Control<QLineEdit>(window, KeyStringEdit)->echoMode(), QLineEdit::Password);
        EXPECT_EQ(Control(window, ChooseInputButton)->toolTip(),
                  "Select File to EnCrypt or DeCrypt");
        ExpectTidyLayout(window);
        Screenshot(window, "main-window-idle.png");
        QTest::mouseClick(Control<QAbstractButton>(window, CloseButton), Qt::LeftButton);
    });
    EXPECT_EQ(status, 0);
}

TEST_F(MainWindowQtTest, LoadedAndRunningThroughQtEvents) {
    const std::string input = WriteInFolder("docs/report.doc", std::string(300'000, 'r'));
    const std::string key = WriteInFolder("keys/k.bin", std::string(400'000, 'k'));
    std::string report;
    const int status = RunWindow([&](QWidget* window) {
        // The input through Qt's own file dialog.
        QTimer::singleShot(0, [input] {
            QFileDialog* dialog = nullptr;
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    for (QWidget* top : QApplication::topLevelWidgets()) {
                        if (auto* d = qobject_cast<QFileDialog*>(top);
                            d != nullptr && d->isVisible())
                            dialog = d;
                    }
                    return dialog != nullptr;
                },
                kWaitMs));
            dialog->selectFile(QString::fromStdString(input));
            QMetaObject::invokeMethod(dialog, "accept");
        });
        // The timer above has to be queued before this click, which runs the file dialog and
        // returns only after it has closed; the path can then be checked right away.
        QTest::mouseClick(Control<QAbstractButton>(window, ChooseInputButton), Qt::LeftButton);
        EXPECT_EQ(Control<QLineEdit>(window, InputPathEdit)->text().toStdString(), input);

        // The key dropped from a file manager.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(key))});
        QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(window, &enter);
        QDropEvent drop(QPointF(40, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &drop);
        // With the input already chosen, the dropped file becomes the key, and that completes what
        // Go needs.
        EXPECT_EQ(Control<QLineEdit>(window, KeyFileEdit)->text().toStdString(), key);
        EXPECT_TRUE(Control(window, GoButton)->isEnabled());
        EXPECT_EQ(Control<QAbstractButton>(window, GoButton)->text(), "Go!");
        ExpectTidyLayout(window);
        Screenshot(window, "main-window-loaded-xor.png");

        QTest::mouseClick(Control<QAbstractButton>(window, ClassicModeRadio), Qt::LeftButton);
        EXPECT_EQ(Control<QAbstractButton>(window, GoButton)->text(), "Go Tandrix!");
        QTest::mouseClick(Control<QAbstractButton>(window, UseDescriptionCheck), Qt::LeftButton);
        EXPECT_TRUE(Control(window, DescriptionEdit)->isEnabled());
        QTest::keyClicks(Control(window, DescriptionEdit), "Figures");
        ExpectTidyLayout(window);
        Screenshot(window, "main-window-loaded-classic.png");
        // Back to XOR before Go, since the report's wording and the name of the output file
        // checked at the end belong to that mode.
        QTest::mouseClick(Control<QAbstractButton>(window, XorModeRadio), Qt::LeftButton);

        // The report comes from the job timer inside the loop; it is answered as it opens.
        QTimer* answerer = new QTimer(window);
        QObject::connect(answerer, &QTimer::timeout, [answerer, &report] {
            QWidget* box = VisibleTop("dialog_1601");
            if (box == nullptr)
                return;
            // Stopped before the click so a later tick can't answer twice. The text is read before
            // the click too, because the box may be gone after it.
            answerer->stop();
            auto* text = box->findChild<QWidget*>(QString("control_%1").arg(PromptTextEdit));
            report = text->property("plainText").toString().toStdString();
            QTest::mouseClick(box->findChild<QAbstractButton*>("control_1"), Qt::LeftButton);
        });
        answerer->start(20);

        // The click starts the job and returns while it runs. The checks up to the next wait don't
        // go back to the event loop, so the timer that brings the report can't fire between them.
        QTest::mouseClick(Control<QAbstractButton>(window, GoButton), Qt::LeftButton);
        EXPECT_TRUE(Control(window, ProgressBar)->isVisible());
        EXPECT_FALSE(Control(window, HelpButton)->isVisible());
        EXPECT_FALSE(Control(window, GoButton)->isEnabled());
        EXPECT_EQ(window->windowTitle(), "Processing report.doc");
        ExpectTidyLayout(window);
        Screenshot(window, "main-window-running.png");

        // A captured report alone isn't enough, as the window still has to reset itself after the
        // answer; the job must be over and the input field back at its idle text before the checks
        // below can hold.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return !report.empty() && !JobActive() &&
                       Control<QLineEdit>(window, InputPathEdit)->text() == "None Selected";
            },
            kWaitMs));
        EXPECT_EQ(window->windowTitle(), "Tandrix 1.4");
        EXPECT_FALSE(Control(window, ProgressBar)->isVisible());
        EXPECT_TRUE(Control(window, HelpButton)->isVisible());
        // The field shows the Desktop folder, yet the result file checked below lies beside the
        // input in docs.
        EXPECT_EQ(Control<QLineEdit>(window, OutputDirEdit)->text().toStdString(), desktop_);
        QTest::mouseClick(Control<QAbstractButton>(window, CloseButton), Qt::LeftButton);
    });
    EXPECT_EQ(status, 0);
    // A search backwards from position 0 can match just at the start, so the prefix is tested and
    // the varying time is left open.
    EXPECT_EQ(report.rfind("Finished XORing in ", 0), 0u) << report;
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/docs/XOR report.doc"));
}

}  // namespace
}  // namespace tandrix
