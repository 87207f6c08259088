// The Qt backend's own paths under the offscreen platform: the system menu on a right click
// and on Alt+Space, files dropped from outside, timers, and the open-file dialog.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <string>
#include <vector>

#include "platform/shell.h"
#include "platform/window/dialog.h"
#include "platform/window/qt/qt_backend.h"
#include "support/process_state_fixture.h"
#include "ui/app_state.h"

namespace tandrix {
namespace {

using namespace platform;

// Opens a small real dialog under Qt, sends it events as a user or a file manager would, and
// checks what its procedure saw and which result the modal call gave. DialogBoxParamA blocks until
// the dialog ends, so a test queues its actions on a zero-delay timer first and they run inside
// the dialog's own event loop. Proc writes into the Seen object behind g_seen. The results tell
// the paths apart: 50 for the added menu entry, 60 for a drop, 70 for the second timer tick,
// IDCANCEL for a close.
constexpr int kTemplateId = 960;
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// The ids matter beyond the layout: the tests find the edit by the object name control_101, and
// Proc ends the dialog on IDCANCEL but not on IDOK.
constexpr DialogControl kControls[] = {
    {ControlClass::Edit, 101, "", 10, 10, 120, 12, kChild | WS_BORDER | WS_TABSTOP},
    {ControlClass::Button, IDOK, "OK", 10, 30, 50, 14, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON},
    {ControlClass::Button, IDCANCEL, "Cancel", 70, 30, 50, 14, kChild | WS_TABSTOP | BS_PUSHBUTTON},
};
const DialogTemplate kTemplate = {
    kTemplateId,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME | DS_CENTER,
    WS_EX_ACCEPTFILES,
    0,
    0,
    140,
    60,
    "Backend Test",
    "MS Sans Serif",
    8,
    1,
    kControls,
    sizeof kControls / sizeof kControls[0],
};

// What the procedure saw; hooks run on the window thread, which is the test's own.
struct Seen {
    std::vector<UINT> sysCommands;
    std::vector<std::string> drops;
    int timerTicks = 0;
    std::function<void(HWND)> onInit;
};
// Points at the running test's own seen_ and is null between tests. Proc uses it without a check,
// so a dialog must open and end between SetUp and TearDown.
Seen* g_seen = nullptr;

INT_PTR Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: {
            // With TRUE the call drops earlier changes and restores the standard menu, and gives
            // back no handle to use; the second call, with FALSE, fetches the handle of the copy
            // that may be changed.
            GetSystemMenu(dialog, TRUE);
            HMENU menu = GetSystemMenu(dialog, FALSE);
            AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
            AppendMenuA(menu, MF_STRING, 5000, "On Top Toggle");
            if (g_seen->onInit)
                g_seen->onInit(dialog);
            return TRUE;
        }
        case WM_SYSCOMMAND:
            // Recorded before the branch, so a command left to the default handling shows up in
            // the list too.
            g_seen->sysCommands.push_back(static_cast<UINT>(wParam));
            if (wParam == 5000) {
                EndDialog(dialog, 50);
            } else {
                DefWindowProcA(dialog, message, wParam, 0);
            }
            return TRUE;
        case WM_DROPFILES: {
            auto drop = reinterpret_cast<HDROP>(wParam);
            // The index 0xFFFFFFFF asks for the number of files instead of a path.
            const UINT count = DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
            for (UINT i = 0; i < count; ++i) {
                char path[600];
                DragQueryFileA(drop, i, path, sizeof path);
                g_seen->drops.push_back(path);
            }
            // Ends with 60 even if the count was 0, so the tests compare the list of paths as well
            // as the result.
            EndDialog(dialog, 60);
            return TRUE;
        }
        case WM_TIMER:
            // The first tick makes the counter 1 and just returns; the second makes it 2, stops
            // the timer whose id arrives in wParam, and ends the dialog.
            if (++g_seen->timerTicks == 2) {
                KillTimer(dialog, wParam);
                EndDialog(dialog, 70);
            }
            return TRUE;
        case WM_COMMAND:
            // The low word holds the control's id. Other commands, a click on OK included, are
            // swallowed and leave the dialog open.
            if (LOWORD(wParam) == IDCANCEL)
                EndDialog(dialog, IDCANCEL);
            return TRUE;
        default:
            return FALSE;
    }
}

class BackendQtTest : public test::ProcessStateTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(qt::EnsureApplication());
        RegisterDialogTemplate(&kTemplate);
        g_seen = &seen_;
    }
    void TearDown() override { g_seen = nullptr; }

    static QWidget* Window() {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == QString("dialog_%1").arg(kTemplateId) && top->isVisible()) {
                return top;
            }
        }
        return nullptr;
    }
    // Runs act once the dialog is open, then answers the dialog's result.
    INT_PTR Run(std::function<void(QWidget*)> act) {
        // Queued before the blocking call, since nothing after it runs until the dialog has ended.
        // act therefore has to bring about that end itself.
        QTimer::singleShot(0, [act] {
            QWidget* window = Window();
            ASSERT_NE(window, nullptr);
            act(window);
        });
        return DialogBoxParamA(nullptr, MAKEINTRESOURCEA(kTemplateId), nullptr, Proc, 0);
    }
    // Picks the entry of the system menu once it shows.
    static void PickFromMenuWhenShown(const QString& entry) {
        // Has to be queued before the event that opens the menu, because opening it may hold the
        // caller in a nested loop until the menu closes; the timer then fires inside that loop.
        QTimer::singleShot(0, [entry] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            QStringList texts;
            for (QAction* action : menu->actions()) {
                if (!action->isSeparator())
                    texts << action->text();
            }
            EXPECT_TRUE(texts.contains("Close")) << texts.join(",").toStdString();
            for (QAction* action : menu->actions()) {
                if (action->text() == entry) {
                    // Highlighting the entry and pressing Return triggers it without knowing where
                    // it is drawn.
                    menu->setActiveAction(action);
                    QTest::keyClick(menu, Qt::Key_Return);
                    return;
                }
            }
            ADD_FAILURE() << "no entry " << entry.toStdString();
            menu->close();
        });
    }

    Seen seen_;
};

TEST_F(BackendQtTest, RightClickOnTheFreeAreaOpensTheSystemMenu) {
    const INT_PTR result = Run([](QWidget* window) {
        PickFromMenuWhenShown("On Top Toggle");
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(100, 80),
                                window->mapToGlobal(QPoint(100, 80)));
        QApplication::sendEvent(window, &event);
    });
    EXPECT_EQ(result, 50);
    EXPECT_EQ(seen_.sysCommands, std::vector<UINT>{5000});
}

TEST_F(BackendQtTest, AltSpaceOpensTheSystemMenu) {
    const INT_PTR result = Run([](QWidget* window) {
        PickFromMenuWhenShown("On Top Toggle");
        QTest::keyClick(window->findChild<QWidget*>("control_101"), Qt::Key_Space, Qt::AltModifier);
    });
    EXPECT_EQ(result, 50);
}

TEST_F(BackendQtTest, CloseEntryOfTheSystemMenuCancels) {
    const INT_PTR result = Run([](QWidget* window) {
        PickFromMenuWhenShown("Close");
        QTest::keyClick(window->findChild<QWidget*>("control_101"), Qt::Key_Space, Qt::AltModifier);
    });
    // Close reaches the procedure, which leaves it to the default handling: IDCANCEL.
    EXPECT_EQ(seen_.sysCommands, std::vector<UINT>{SC_CLOSE});
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(BackendQtTest, FilesDroppedFromOutsideReachTheProcedure) {
    const INT_PTR result = Run([](QWidget* window) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile("/data/a.txt"), QUrl::fromLocalFile("/keys/k.bin")});
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(window, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &drop);
    });
    EXPECT_EQ(result, 60);
    EXPECT_EQ(seen_.drops, (std::vector<std::string>{"/data/a.txt", "/keys/k.bin"}));
}

TEST_F(BackendQtTest, DropsAreTakenAsCopiesNeverAsMoves) {
    // The file manager deletes the source of an accepted move, so a drop that offers no copy
    // is refused.
    struct Case {
        const char* name;
        Qt::DropActions possible;
        Qt::KeyboardModifiers modifiers;  // Shift proposes a move where one is possible
        Qt::DropAction proposed;
        bool taken;
    };
    // In the first case Shift makes Qt propose a move out of copy and move; the window must answer
    // with a copy, and the dialog ends with 60 and one path. In the last only a move is offered,
    // so the three events are refused and the list stays empty.
    const Case cases[] = {
        {"a move proposed, a copy possible", Qt::CopyAction | Qt::MoveAction, Qt::ShiftModifier,
         Qt::MoveAction, true},
        {"a copy", Qt::CopyAction, Qt::NoModifier, Qt::CopyAction, true},
        {"a link proposed, a copy possible", Qt::CopyAction | Qt::LinkAction, Qt::AltModifier,
         Qt::LinkAction, true},
        {"only a move", Qt::MoveAction, Qt::NoModifier, Qt::MoveAction, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case opens a dialog of its own and starts from an empty record; assigning to seen_
        // keeps its address, so g_seen stays valid.
        seen_ = Seen{};
        const INT_PTR result = Run([&c](QWidget* window) {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile("/data/a.txt")});
            QDragEnterEvent enter(QPoint(20, 20), c.possible, &data, Qt::LeftButton, c.modifiers);
            // Makes sure Qt derived the proposal the case is named after, before the window sets
            // an action of its own.
            ASSERT_EQ(enter.proposedAction(), c.proposed);
            QApplication::sendEvent(window, &enter);
            EXPECT_EQ(enter.isAccepted(), c.taken);
            QDragMoveEvent move(QPoint(22, 22), c.possible, &data, Qt::LeftButton, c.modifiers);
            QApplication::sendEvent(window, &move);
            EXPECT_EQ(move.isAccepted(), c.taken);
            QDropEvent drop(QPointF(22, 22), c.possible, &data, Qt::LeftButton, c.modifiers);
            QApplication::sendEvent(window, &drop);
            EXPECT_EQ(drop.isAccepted(), c.taken);
            if (c.taken) {
                EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
                EXPECT_EQ(move.dropAction(), Qt::CopyAction);
                EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
            } else {
                // A refused drop doesn't end the dialog, so Escape does, with IDCANCEL; otherwise
                // Run wouldn't return.
                QTest::keyClick(window, Qt::Key_Escape);
            }
        });
        EXPECT_EQ(result, c.taken ? 60 : IDCANCEL);
        EXPECT_EQ(seen_.drops,
                  c.taken ? std::vector<std::string>{"/data/a.txt"} : std::vector<std::string>{});
    }
}

TEST_F(BackendQtTest, TimersTickUntilKilled) {
    // The null callback makes the ticks, about 10 ms apart, arrive as WM_TIMER in Proc. The hook
    // has to be in place before the dialog opens, as WM_INITDIALOG runs it.
    seen_.onInit = [](HWND dialog) { SetTimer(dialog, 1, 10, nullptr); };
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(kTemplateId), nullptr, Proc, 0), 70);
    EXPECT_EQ(seen_.timerTicks, 2);
}

TEST_F(BackendQtTest, OpenFileDialogMatchesPatternsWithoutCaseAndKeepsTheFilter) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString container = dir.filePath("REPORT.TDX");
    QFile file(container);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    static OPENFILENAMEA request;
    static char buffer[600];
    // The buffer works both ways: it hands in the starting folder and gets back the chosen file's
    // full path.
    std::snprintf(buffer, sizeof buffer, "%s", dir.path().toUtf8().constData());
    // Name and pattern alternate, each closed by a NUL, and the literal's own terminator adds the
    // empty string that ends the list. nFilterIndex counts from 1, so 2 means the second pair.
    request.lpstrFilter = "All Files\0*.*\0Tandrix Files\0*.Tdx\0";
    request.lpstrFile = buffer;
    request.nMaxFile = sizeof buffer;
    request.lpstrTitle = "Tandrix 1.4";
    request.nFilterIndex = 2;
    request.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    QTimer::singleShot(0, [container] {
        QFileDialog* dialog = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<QFileDialog*>(top); d != nullptr && d->isVisible()) {
                dialog = d;
            }
        }
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Tandrix 1.4");
        // The pattern *.* has to become a plain *, so names without a dot match too, and each
        // letter of Tdx is spelled in both cases, so REPORT.TDX passes.
        EXPECT_EQ(dialog->nameFilters(),
                  QStringList({"All Files (*)", "Tandrix Files (*.[Tt][Dd][Xx])"}));
        // Shown by its name alone.
        EXPECT_EQ(dialog->selectedNameFilter(), "Tandrix Files");
        dialog->selectFile(container);
        // accept is protected in QFileDialog, so it is called by name as a slot.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    EXPECT_TRUE(GetOpenFileNameA(&request));
    EXPECT_EQ(QString::fromUtf8(buffer), container);
    EXPECT_EQ(request.nFilterIndex, 2u);
}

}  // namespace
}  // namespace tandrix
