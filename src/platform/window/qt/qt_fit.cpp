// Measures for windows that fit what they show: the height a multi-line edit's whole text
// needs, and the screen area a dialog can take, both in the dialog's reference pixels.
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextDocument>
#include <cmath>

#include "platform/window/qt/qt_backend_internal.h"

namespace platform::qt {

int QtBackend::TextHeight(const Window* c) {
    auto* edit = qobject_cast<QPlainTextEdit*>(ViewOf(c));
    auto it = scale_.find(c->dialog);
    if (edit == nullptr || it == scale_.end())
        return 0;
    // Laid out as the edit lays it out, at the width it has without a scroll bar.
    const int frame = edit->frameWidth();
    QTextDocument layout;
    layout.setDefaultFont(edit->font());
    layout.setDocumentMargin(edit->document()->documentMargin());
    layout.setDefaultTextOption(edit->document()->defaultTextOption());
    layout.setPlainText(edit->toPlainText());
    layout.setTextWidth(edit->width() - 2 * frame);
    const double pixels = layout.size().height() + 2 * frame;
    // One more reference pixel: the edges are rounded one by one on the way back.
    return static_cast<int>(std::ceil(pixels / it->second.y())) + 1;
}

bool QtBackend::WorkArea(const Window* d, RECT* area) {
    QScreen* screen = QGuiApplication::primaryScreen();
    auto it = scale_.find(d->dialog);
    if (screen == nullptr || it == scale_.end())
        return false;
    const QRect pixels = screen->availableGeometry();
    area->left = 0;
    area->top = 0;
    area->right = static_cast<LONG>(pixels.width() / it->second.x());
    area->bottom = static_cast<LONG>(pixels.height() / it->second.y());
    return true;
}

}  // namespace platform::qt
