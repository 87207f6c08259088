// Files dragged onto a dialog from a file manager.
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <string>
#include <vector>

#include "platform/window/qt/qt_backend_internal.h"

namespace platform::qt {

// The controls take no drops of their own, so every drop on the window arrives at the dialog's
// widget. A drop is always taken as a copy, whatever the file manager proposes: it deletes the
// source of an accepted move, and the program only reads what it is given. A drag that offers
// no copy is refused.
void DialogWidget::dragEnterEvent(QDragEnterEvent* event) {
    if (Accepts(event))
        AcceptAsCopy(event);
}

void DialogWidget::dragMoveEvent(QDragMoveEvent* event) {
    if (Accepts(event))
        AcceptAsCopy(event);
}

void DialogWidget::dropEvent(QDropEvent* event) {
    if (!Accepts(event))
        return;
    std::vector<std::string> paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            paths.push_back(ToText(url.toLocalFile()));
    }
    if (!paths.empty() && window::InputDrop(dialog_, paths))
        AcceptAsCopy(event);
}

bool DialogWidget::Accepts(const QDropEvent* event) const {
    return dialog_ != nullptr && !dialog_->ended && window::IsEnabledNow(dialog_) &&
           (dialog_->exStyle & WS_EX_ACCEPTFILES) && event->mimeData()->hasUrls() &&
           (event->possibleActions() & Qt::CopyAction);
}

void DialogWidget::AcceptAsCopy(QDropEvent* event) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

}  // namespace platform::qt
