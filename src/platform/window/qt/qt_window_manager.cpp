// The program as the window manager sees it: names, window kinds and the frame hints of
// windows without a system menu.
#include "platform/window/qt/qt_window_manager.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/window/qt/qt_backend_internal.h"
#include "platform/window/window_model.h"

namespace platform::qt {

namespace {

// The Motif window manager hints, as window managers still read them.
constexpr std::uint32_t kHintFunctions = 1u << 0;
constexpr std::uint32_t kHintDecorations = 1u << 1;
constexpr std::uint32_t kFunctionMove = 1u << 2;
constexpr std::uint32_t kDecorationBorder = 1u << 1;
constexpr std::uint32_t kDecorationTitle = 1u << 3;

// What the window manager or compositor asks of a dialog and it cannot do. No dialog stays
// maximised or full screen: each has a fixed size, but Qt's own decorations on Wayland draw
// a maximise button whatever the window's flags. A window without a system menu has no
// minimise box either: one minimised anyway comes back at once with the windows it is kept
// above, and when the user activates its owner (a compositor may hide it without telling the
// program), so that the screen is never left empty, or the owner blocked, with the question
// unanswered.
class KeepsItsState final : public QObject {
  public:
    KeepsItsState(const window::Window* dialog, QWidget* widget)
        : QObject(widget), dialog_(dialog), widget_(widget) {
        widget->installEventFilter(this);
        if (!HasSystemMenu() && dialog->owner != nullptr && ViewOf(dialog->owner) != nullptr)
            ViewOf(dialog->owner)->installEventFilter(this);
    }

    bool eventFilter(QObject* object, QEvent* event) override {
        if (object == widget_ && event->type() == QEvent::WindowStateChange) {
            if (widget_->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
                QTimer::singleShot(0, widget_, [this] { widget_->showNormal(); });
            } else if (widget_->isMinimized() && !HasSystemMenu()) {
                QTimer::singleShot(0, widget_, [this] { Restore(); });
            }
        } else if (object != widget_ && event->type() == QEvent::WindowActivate) {
            QTimer::singleShot(0, widget_, [this] { BringForward(); });
        }
        return false;
    }

  private:
    bool HasSystemMenu() const { return (dialog_->style & WS_SYSMENU) != 0; }

    void Restore() {
        for (const window::Window* w = dialog_->owner; w != nullptr; w = w->owner) {
            QWidget* owner = ViewOf(w);
            if (owner != nullptr && owner->isMinimized() && !w->minimised)
                owner->showNormal();
        }
        widget_->showNormal();
        BringForward(true);
    }

    // A Wayland client can neither raise nor unminimise its own window: shown anew, it is a
    // new window on top. Anew also when it was minimised, which the client cannot undo.
    void BringForward(bool minimised = false) {
        if (!widget_->isVisible())
            return;
        if (QGuiApplication::platformName().startsWith("wayland") &&
            (minimised || !widget_->isActiveWindow())) {
            widget_->hide();
            widget_->show();
        }
        widget_->raise();
        widget_->activateWindow();
    }

    const window::Window* dialog_;
    QWidget* widget_;
};

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (reply == nullptr)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

}  // namespace

void NameApplicationForDesktop() {
    // The class part of WM_CLASS; the instance part is the program's file name, "tandrix".
    QGuiApplication::setApplicationName("Tandrix");
    QGuiApplication::setDesktopFileName("org.tandrix.Tandrix");
}

Qt::WindowFlags TopLevelFlags(const window::Window* d) {
    // A dialog type without an owner would be made transient for a hidden window of Qt's,
    // and a taskbar may then leave it out.
    Qt::WindowFlags flags = (d->owner == nullptr ? Qt::Window : Qt::Dialog) |
                            Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (d->style & WS_SYSMENU)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if ((d->style & WS_SYSMENU) && (d->style & WS_MINIMIZEBOX))
        flags |= Qt::WindowMinimizeButtonHint;
    if (d->topmost)
        flags |= Qt::WindowStaysOnTopHint;
    return flags;
}

void ApplyFrameHints(const window::Window* d, QWidget* widget) {
    if (d == nullptr || widget == nullptr)
        return;
    if (!widget->property("tandrixKeepsItsState").toBool()) {
        widget->setProperty("tandrixKeepsItsState", true);
        new KeepsItsState(d, widget);
    }
    if ((d->style & WS_SYSMENU) != 0)
        return;
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                                   : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr)
        return;
    xcb_connection_t* connection = x11->connection();
    const xcb_atom_t hints = Atom(connection, "_MOTIF_WM_HINTS");
    if (hints == XCB_ATOM_NONE)
        return;
    // Qt sends only the functions for a window with a title and no buttons, and a window
    // manager then draws its full set of buttons; the decorations say title and border.
    const std::uint32_t value[5] = {kHintFunctions | kHintDecorations, kFunctionMove,
                                    kDecorationBorder | kDecorationTitle, 0, 0};
    const auto window = static_cast<xcb_window_t>(widget->winId());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, hints, hints, 32, 5, value);
    xcb_flush(connection);
}

}  // namespace platform::qt
