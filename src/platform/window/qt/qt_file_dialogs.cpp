// The file and folder dialogs: Qt's own dialog, with the caller's filters matched without
// regard to case.
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>
#include <QWindow>
#include <string>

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

}  // namespace

bool QtBackend::RunFileDialog(const window::FileDialogRequest& request, std::string* chosen,
                              DWORD* filterIndex) {
    if (!Ensure())
        return false;
    QFileDialog dialog(nullptr, FromText(request.title));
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
    if (request.owner != nullptr && ViewOf(request.owner) != nullptr) {
        dialog.winId();
        dialog.windowHandle()->setTransientParent(ViewOf(request.owner)->windowHandle());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    *chosen = ToText(dialog.selectedFiles().first());
    const int index = filters.indexOf(dialog.selectedNameFilter());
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
    if (request.owner != nullptr && ViewOf(request.owner) != nullptr) {
        dialog.winId();
        dialog.windowHandle()->setTransientParent(ViewOf(request.owner)->windowHandle());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    *chosen = ToText(dialog.selectedFiles().first());
    return true;
}

}  // namespace platform::qt
