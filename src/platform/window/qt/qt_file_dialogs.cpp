// The file and folder dialogs: Qt's own dialog, with the caller's filters matched without
// regard to case.
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QStringList>
#include <QTreeView>
#include <QWindow>
#include <map>
#include <string>
#include <vector>

#include "platform/window/qt/qt_backend_internal.h"

namespace platform::qt {

namespace {

// A pattern list "*.Tdx;*.txt" as a Qt name filter that matches without regard to case, as
// the original platform's file systems do: "*.[Tt][Dd][Xx] *.[Tt][Xx][Tt]".
QString CaseFreeFilter(const std::string& name, const std::string& patterns) {
    QStringList globs;
    for (const QString& one : FromText(patterns).split(';', Qt::SkipEmptyParts)) {
        const QString pattern = one.trimmed();
        if (pattern == "*.*" || pattern == "*") {
            globs << "*";
            continue;
        }
        QString glob;
        for (QChar c : pattern) {
            if (c.isLetter() && c.toLower() != c.toUpper()) {
                glob += '[' + QString(c.toUpper()) + QString(c.toLower()) + ']';
            } else {
                glob += c;
            }
        }
        globs << glob;
    }
    return FromText(name) + " (" + globs.join(' ') + ")";
}

// The dialogs open now, with the dialog each belongs to.
std::map<QFileDialog*, Window*>& OpenFileDialogs() {
    static std::map<QFileDialog*, Window*> open;
    return open;
}

// Shows the filters by their names alone, lists files in columns as wide as what they hold,
// and keeps the dialog above its owner.
void Prepare(QFileDialog& dialog, Window* owner) {
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setViewMode(QFileDialog::Detail);
    if (owner != nullptr && ViewOf(owner) != nullptr) {
        dialog.winId();
        dialog.windowHandle()->setTransientParent(ViewOf(owner)->windowHandle());
    }
}

// Runs the dialog to its end. It blocks no window of Qt's: the dialog manager has disabled
// its owner already, and a prompt opened meanwhile (a job's report, from the main window's
// timer) must take clicks while the dialog stays open. It ends with its owner, too.
bool RunToEnd(QFileDialog& dialog, Window* owner) {
    dialog.setWindowModality(Qt::NonModal);
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop,
                     [&loop](int result) { loop.exit(result); });
    OpenFileDialogs()[&dialog] = owner;
    dialog.show();
    // Qt makes its dialog's widgets as it first shows it.
    if (auto* tree = dialog.findChild<QTreeView*>("treeView")) {
        tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
        tree->header()->setStretchLastSection(false);
    }
    const int result = loop.exec();
    OpenFileDialogs().erase(&dialog);
    // The window manager need not give the activation back to the window that opened the
    // dialog, which would leave the keyboard, and a screen reader, nowhere. The focus control
    // follows once the dialog manager enables the owner again.
    dialog.hide();
    if (owner != nullptr && !owner->ended && ViewOf(owner) != nullptr &&
        QGuiApplication::platformName() != "offscreen") {
        ViewOf(owner)->raise();
        ViewOf(owner)->activateWindow();
    }
    return result == QDialog::Accepted;
}

}  // namespace

void CloseFileDialogsOfEndedOwners() {
    std::vector<QFileDialog*> ending;
    for (const auto& [dialog, owner] : OpenFileDialogs()) {
        if (window::QuitPending() || (owner != nullptr && owner->ended))
            ending.push_back(dialog);
    }
    for (QFileDialog* dialog : ending) dialog->reject();
}

bool QtBackend::RunFileDialog(const window::FileDialogRequest& request, std::string* chosen,
                              DWORD* filterIndex) {
    if (!Ensure())
        return false;
    QFileDialog dialog(nullptr, FromText(request.title));
    // Before the filters: changing the option afterwards selects the first filter again.
    Prepare(dialog, request.owner);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    QStringList filters;
    for (std::size_t i = 0; i < request.filterNames.size(); ++i) {
        filters << CaseFreeFilter(request.filterNames[i], request.filterPatterns[i]);
    }
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        if (request.filterIndex >= 1 && request.filterIndex <= filters.size()) {
            dialog.selectNameFilter(filters[static_cast<int>(request.filterIndex) - 1]);
        }
    }
    const QFileInfo start(FromText(request.startPath));
    if (start.isDir()) {
        dialog.setDirectory(start.absoluteFilePath());
    } else if (start.exists()) {
        dialog.setDirectory(start.absolutePath());
        dialog.selectFile(start.fileName());
    }
    if (!RunToEnd(dialog, request.owner) || dialog.selectedFiles().isEmpty())
        return false;
    *chosen = ToText(dialog.selectedFiles().first());
    // With the patterns hidden, the dialog names the filter by its name alone.
    int index = filters.indexOf(dialog.selectedNameFilter());
    for (std::size_t i = 0; index < 0 && i < request.filterNames.size(); ++i) {
        if (FromText(request.filterNames[i]) == dialog.selectedNameFilter())
            index = static_cast<int>(i);
    }
    if (index >= 0)
        *filterIndex = static_cast<DWORD>(index + 1);
    return true;
}

bool QtBackend::RunFolderDialog(const window::FolderDialogRequest& request, std::string* chosen) {
    if (!Ensure())
        return false;
    QFileDialog dialog(nullptr, FromText(request.title));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (const QFileInfo start(FromText(request.startPath));
        !request.startPath.empty() && start.isDir())
        dialog.setDirectory(start.absoluteFilePath());
    Prepare(dialog, request.owner);
    if (!RunToEnd(dialog, request.owner) || dialog.selectedFiles().isEmpty())
        return false;
    *chosen = ToText(dialog.selectedFiles().first());
    return true;
}

}  // namespace platform::qt
