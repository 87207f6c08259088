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

// Brings a window without a system menu back when the window manager minimised it, with the
// windows it is kept above: it has no minimise box, and a manager that minimises it anyway
// takes its owner along and leaves an empty screen with the question unanswered.
class StayShown final : public QObject {
  public:
    StayShown(const window::Window* dialog, QWidget* widget) : QObject(widget), dialog_(dialog) {}

    bool eventFilter(QObject* object, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(object);
        if (event->type() == QEvent::WindowStateChange && widget != nullptr &&
            widget->isMinimized()) {
            QTimer::singleShot(0, widget, [this, widget] { Restore(widget); });
        }
        return false;
    }

  private:
    void Restore(QWidget* widget) {
        for (const window::Window* w = dialog_->owner; w != nullptr; w = w->owner) {
            QWidget* owner = ViewOf(w);
            if (owner != nullptr && owner->isMinimized() && !w->minimised)
                owner->showNormal();
        }
        widget->showNormal();
        widget->raise();
        widget->activateWindow();
    }

    const window::Window* dialog_;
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
    if (d == nullptr || widget == nullptr || (d->style & WS_SYSMENU) != 0)
        return;
    if (!widget->property("tandrixStaysShown").toBool()) {
        widget->setProperty("tandrixStaysShown", true);
        widget->installEventFilter(new StayShown(d, widget));
    }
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
