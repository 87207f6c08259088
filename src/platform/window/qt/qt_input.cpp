// Keyboard and mouse input to the dialogs' widgets: the keys the dialog manager owns, input
// kept away from a dialog behind a modal box, and focus taken by a click.
#include <QEvent>
#include <QKeyEvent>
#include <map>

#include "platform/window/qt/qt_backend_internal.h"

namespace platform::qt {

namespace {

// The events that a dialog behind a modal box must not get.
bool IsUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
            return true;
        default:
            return false;
    }
}

// A control that Qt gave the focus (a click, say) becomes the dialog's focus too.
void FollowFocus(QObject* object) {
    Window* w = Backend().ModelOf(object);
    if (w != nullptr && w->kind == window::WindowKind::Control && w->dialog->focus != w) {
        window::InputFocus(w);
    }
}

// The keys the dialog manager owns; false for the keys left to the widget.
bool DialogKey(Window* dialog, const QKeyEvent* key) {
    const bool alt = key->modifiers() & Qt::AltModifier;
    Window* focus = dialog->focus;
    const bool onButton = focus != nullptr && focus->cls == ControlClass::Button;
    const bool onCombo = focus != nullptr && focus->cls == ControlClass::ComboBox;
    switch (key->key()) {
        case Qt::Key_Escape:
            window::InputKey(dialog, window::Keystroke::Escape);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            window::InputKey(dialog, window::Keystroke::Enter);
            return true;
        case Qt::Key_Tab:
            window::InputKey(dialog, window::Keystroke::Tab);
            return true;
        case Qt::Key_Backtab:
            window::InputKey(dialog, window::Keystroke::ShiftTab);
            return true;
        case Qt::Key_F4:
            if (!alt)
                return false;
            window::SendToDialog(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
            return true;
        case Qt::Key_Space:
            if (alt) {
                Backend().ShowSystemMenu(dialog, ViewOf(dialog)->mapToGlobal(QPoint(0, 0)));
                return true;
            }
            if (!onButton)
                return false;  // typed into an edit
            if (!key->isAutoRepeat())
                window::InputKey(dialog, window::Keystroke::Space);
            return true;
        case Qt::Key_H:
            if (!(key->modifiers() & Qt::ControlModifier) || !window::IsMaskedEdit(focus))
                return false;
            window::InputKey(dialog, window::Keystroke::CtrlH);
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right: {
            if (!onButton && !onCombo)
                return false;
            static const std::map<int, window::Keystroke> arrows = {
                {Qt::Key_Up, window::Keystroke::Up},
                {Qt::Key_Down, window::Keystroke::Down},
                {Qt::Key_Left, window::Keystroke::Left},
                {Qt::Key_Right, window::Keystroke::Right}};
            window::InputKey(dialog, arrows.at(key->key()));
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

bool InputFilter::eventFilter(QObject* object, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        FollowFocus(object);
        return false;
    }
    if (!IsUserInput(event->type()))
        return false;
    Window* w = Backend().ModelOf(object);
    if (w == nullptr)
        return false;
    Window* dialog = w->dialog;
    if (dialog == nullptr || dialog->ended)
        return false;
    if (!window::IsEnabledNow(dialog))
        return true;  // behind a modal box: nothing reaches
    if (event->type() != QEvent::KeyPress)
        return false;
    return DialogKey(dialog, static_cast<QKeyEvent*>(event));
}

}  // namespace platform::qt
