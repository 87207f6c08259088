// The file and folder dialogs as the Qt backend shows them: filters by their names, columns
// as wide as their contents, the folder browser starting where it is asked to, and a prompt
// opened while a file dialog is open still taking clicks.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QWindow>
#include <functional>
#include <string>

#include "platform/shell.h"
#include "platform/window/qt/qt_backend.h"
#include "support/process_state_fixture.h"
#include "ui/control_ids.h"
#include "ui/prompt_box.h"

namespace tandrix {
namespace {

using namespace platform;

constexpr int kWaitMs = 20000;

class FileDialogsQtTest : public test::ProcessStateTest {
  protected:
    void SetUp() override { ASSERT_TRUE(qt::EnsureApplication()); }

    // Calls act once a visible top-level widget of type T shows, from a timer of its own.
    template <typename T>
    static void WhenShown(QTimer& timer, std::function<void(T*)> act) {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [act] {
            T* found = nullptr;
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    for (QWidget* top : QApplication::topLevelWidgets()) {
                        if (auto* w = qobject_cast<T*>(top); w != nullptr && w->isVisible())
                            found = w;
                    }
                    return found != nullptr;
                },
                kWaitMs));
            act(found);
        });
        timer.start(0);
    }

    // The open-file dialog as the main window asks for it, starting with the second filter;
    // filterIndex, when given, gets the filter in use at its end.
    static BOOL OpenFile(char* buffer, std::size_t size, DWORD* filterIndex = nullptr) {
        static OPENFILENAMEA request;
        request = OPENFILENAMEA{};
        request.lpstrFilter = "All Files\0*.*\0Tandrix Files\0*.Tdx\0";
        request.lpstrFile = buffer;
        request.nMaxFile = static_cast<DWORD>(size);
        request.lpstrTitle = "Tandrix 1.4";
        request.nFilterIndex = 2;
        request.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
        const BOOL chosen = GetOpenFileNameA(&request);
        if (filterIndex != nullptr)
            *filterIndex = request.nFilterIndex;
        return chosen;
    }
};

TEST_F(FileDialogsQtTest, FiltersReadByTheirNamesAndColumnsFitTheirContents) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile notes(dir.filePath("notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();
    char buffer[600] = {};
    std::snprintf(buffer, sizeof buffer, "%s", dir.path().toUtf8().constData());
    DWORD filterIndex = 0;
    QTimer timer;
    WhenShown<QFileDialog>(timer, [](QFileDialog* dialog) {
        auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
        ASSERT_NE(types, nullptr);
        ASSERT_EQ(types->count(), 2);
        EXPECT_EQ(types->itemText(0), "All Files");
        EXPECT_EQ(types->itemText(1), "Tandrix Files");
        EXPECT_EQ(types->currentText(), "Tandrix Files");
        EXPECT_EQ(dialog->viewMode(), QFileDialog::Detail);
        auto* tree = dialog->findChild<QTreeView*>("treeView");
        ASSERT_NE(tree, nullptr);
        for (int column = 0; column < tree->header()->count(); ++column) {
            EXPECT_EQ(tree->header()->sectionResizeMode(column), QHeaderView::ResizeToContents)
                << column;
        }
        dialog->grab().save(QString(TANDRIX_BUILD_DIR) + "/file-dialog.png");
        // The user picks the other filter and a file; the request keeps the filter.
        dialog->selectNameFilter(dialog->nameFilters().first());
        dialog->selectFile(QDir(dialog->directory()).filePath("notes.txt"));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    EXPECT_TRUE(OpenFile(buffer, sizeof buffer, &filterIndex));
    EXPECT_EQ(filterIndex, 1u);
}

TEST_F(FileDialogsQtTest, FolderBrowserStartsInTheFolderAskedFor) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string start = dir.path().toStdString();
    BROWSEINFOA request;
    request.lpszTitle = "Output Directory:";
    request.ulFlags = BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN | BIF_EDITBOX;
    request.pszStartFolder = start.c_str();
    QTimer timer;
    WhenShown<QFileDialog>(timer, [&](QFileDialog* dialog) {
        EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
        QMetaObject::invokeMethod(dialog, "reject");
    });
    EXPECT_EQ(SHBrowseForFolderA(&request), nullptr);
}

// A job's report comes up while a file dialog opened during the job is still open; its
// buttons answer at once, and the file dialog stays open until the user closes it.
TEST_F(FileDialogsQtTest, APromptOpenedWhileAFileDialogIsOpenTakesClicks) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    char buffer[600] = {};
    std::snprintf(buffer, sizeof buffer, "%s", dir.path().toUtf8().constData());
    int answer = 0;
    bool clicked = false;
    QTimer inFileDialog;
    QTimer inPrompt;
    WhenShown<QFileDialog>(inFileDialog, [&](QFileDialog* fileDialog) {
        WhenShown<QWidget>(inPrompt, [&](QWidget*) {
            QWidget* box = nullptr;
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top->objectName() == "dialog_1601" && top->isVisible())
                    box = top;
            }
            ASSERT_NE(box, nullptr);
            auto* ok = box->findChild<QAbstractButton*>(QString("control_%1").arg(PromptButton1));
            ASSERT_NE(ok, nullptr);
            QObject::connect(ok, &QAbstractButton::clicked, [&] { clicked = true; });
            // Through the window, as the window system delivers a click, so that whatever
            // blocks windows behind a modal one sees it.
            QTest::mouseClick(box->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                              ok->mapTo(box, ok->rect().center()));
            EXPECT_TRUE(clicked) << "the click did not reach the report";
            if (!clicked)
                QMetaObject::invokeMethod(ok, "click");
        });
        answer =
            ShowPrompt("Finished XORing in 0.05 seconds.", "OK", "Quit Tandrix", false, nullptr);
        EXPECT_TRUE(fileDialog->isVisible());
        QMetaObject::invokeMethod(fileDialog, "reject");
    });
    EXPECT_FALSE(OpenFile(buffer, sizeof buffer));
    EXPECT_EQ(answer, 1);
}

}  // namespace
}  // namespace tandrix
