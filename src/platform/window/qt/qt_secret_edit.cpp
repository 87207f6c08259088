// A masked edit (ES_PASSWORD) with its show/hide control inside the field, at its right end:
// an eye, struck through while the text shows. Whether the text shows is the model's state
// (Window::revealed); the control and Ctrl+H ask the dialog manager to change it.
#include <QAbstractButton>
#include <QAccessible>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include "platform/window/qt/qt_backend_internal.h"

namespace platform::qt {

namespace {

constexpr const char* kRevealTooltip = "Show or hide the key (Ctrl+H)";

class RevealButton final : public QAbstractButton {
  public:
    RevealButton(Window* edit, QWidget* parent) : QAbstractButton(parent), edit_(edit) {
        UseOwnInterface(this, "reveal");
        setToolTip(kRevealTooltip);
        setAccessibleDescription(kRevealTooltip);
        setCursor(Qt::ArrowCursor);
        // Ctrl+H serves the keyboard; the focus stays in the field.
        setFocusPolicy(Qt::NoFocus);
        connect(this, &QAbstractButton::clicked, this,
                [this] { window::InputToggleReveal(edit_); });
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor ink = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                           QPalette::WindowText);
        painter.setPen(QPen(ink, 1.4));
        const QRectF area = QRectF(rect()).adjusted(3, 4, -3, -4);
        const QPointF centre = area.center();
        QPainterPath eye;
        eye.moveTo(area.left(), centre.y());
        eye.quadTo(centre.x(), area.top() - area.height() * 0.35, area.right(), centre.y());
        eye.quadTo(centre.x(), area.bottom() + area.height() * 0.35, area.left(), centre.y());
        painter.drawPath(eye);
        const double pupil = area.height() * 0.28;
        painter.setBrush(ink);
        painter.drawEllipse(centre, pupil, pupil);
        if (edit_->revealed) {
            painter.setPen(QPen(ink, 1.6));
            painter.drawLine(QPointF(area.left() + 1, area.bottom() + 2),
                             QPointF(area.right() - 1, area.top() - 2));
        }
    }

  private:
    Window* edit_;
};

class SecretEdit final : public QLineEdit {
  public:
    SecretEdit(Window* model, QWidget* parent)
        : QLineEdit(parent), button_(new RevealButton(model, this)) {
        UseOwnInterface(this, "secret");
        ShowText(false);
    }
    RevealButton* Button() const { return button_; }

    // Shows the text or masks it. The input method hears that the text is sensitive either
    // way (Qt tells it only for a masked one), so that it neither predicts nor learns the key.
    void ShowText(bool shown) {
        setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        setInputMethodHints(inputMethodHints() | Qt::ImhHiddenText | Qt::ImhSensitiveData |
                            Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    }

  protected:
    // Showing the key changes only how it is drawn. What would put it on a clipboard (the copy
    // and cut keys, the context menu's entries, and the mouse selection that X offers to other
    // programs when the button is let go) runs as for the masked key, which never leaves the
    // field.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut)) {
            AsMasked([&] { QLineEdit::keyPressEvent(event); });
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
    void contextMenuEvent(QContextMenuEvent* event) override {
        AsMasked([&] { QLineEdit::contextMenuEvent(event); });
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        AsMasked([&] { QLineEdit::mouseReleaseEvent(event); });
    }
    void resizeEvent(QResizeEvent* event) override {
        QLineEdit::resizeEvent(event);
        const int side = std::max(1, height() - 2);
        const int width = side * 3 / 2;
        button_->setGeometry(this->width() - width - 1, 1, width, side);
        setTextMargins(0, 0, width, 0);
    }

  private:
    template <class Handle>
    void AsMasked(Handle handle) {
        const bool shown = echoMode() == QLineEdit::Normal;
        if (shown)
            ShowText(false);
        handle();
        if (shown)
            ShowText(true);
    }

    RevealButton* button_;
};

}  // namespace

QWidget* MakeSecretEdit(Window* c, const QString& text, QWidget* parent) {
    auto* edit = new SecretEdit(c, parent);
    edit->setText(text);
    return edit;
}

void ShowReveal(const Window* w, QWidget* widget) {
    auto* edit = dynamic_cast<SecretEdit*>(widget);
    if (edit == nullptr)
        return;
    edit->ShowText(w->revealed);
    edit->Button()->update();
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(edit->Button(), changed);
    QAccessible::updateAccessibility(&event);
    // The focus stays in the field, so the control's own change is not read out.
    AnnounceNotice(edit, w->revealed ? "Key shown" : "Key hidden");
}

}  // namespace platform::qt
