// The window of a dialog: its widget and controls made and shown, the names screen readers
// give controls without a caption, its close box and its system menu.
#include <QAccessible>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <climits>
#include <vector>

#include "platform/window/qt/qt_backend_internal.h"
#include "platform/window/qt/qt_window_manager.h"

namespace platform::qt {

void DialogWidget::closeEvent(QCloseEvent* event) {
    // The dialog decides: the close box is the system command Close, which ends as
    // IDCANCEL unless the procedure does otherwise. A window without a system menu has no
    // close box, so the window manager's close request is ignored for it.
    event->ignore();
    if (dialog_ != nullptr)
        window::InputClose(dialog_);
}

void DialogWidget::contextMenuEvent(QContextMenuEvent* event) {
    if (dialog_ != nullptr && window::IsEnabledNow(dialog_)) {
        Backend().ShowSystemMenu(dialog_, event->globalPos());
    }
}

namespace {

// The newest open dialog kept above dialog (owned by it, or by one of its boxes).
Window* BoxAbove(const Window* dialog) {
    const std::vector<Window*>& open = window::OpenDialogList();
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        for (const Window* owner = (*it)->owner; owner != nullptr; owner = owner->owner) {
            if (owner == dialog)
                return *it;
        }
    }
    return nullptr;
}

// Brings the box back to the front with its focus, and tells screen readers about it as when
// it appeared.
void ReannounceBox(Window* box) {
    QWidget* widget = ViewOf(box);
    if (widget == nullptr || box->ended || !widget->isVisible())
        return;
    widget->raise();
    widget->activateWindow();
    if (box->focus != nullptr && ViewOf(box->focus) != nullptr)
        ViewOf(box->focus)->setFocus(Qt::OtherFocusReason);
    if (box->style & DS_SYSMODAL) {
        QAccessibleEvent alert(widget, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

}  // namespace

bool DialogWidget::event(QEvent* event) {
    // A window behind a box that becomes the active one (the window manager activating the
    // main window after the box that start-up opened, or after a file dialog closed) would
    // take the screen reader's announcement from the box; the box takes the activation back
    // and is announced again.
    if (event->type() == QEvent::WindowActivate && dialog_ != nullptr && !dialog_->ended &&
        !window::IsEnabledNow(dialog_) && QGuiApplication::platformName() != "offscreen") {
        QTimer::singleShot(0, this, [this] {
            if (Window* box = BoxAbove(dialog_))
                ReannounceBox(box);
        });
    }
    return QWidget::event(event);
}

namespace {

bool IsUncaptioned(const Window* c) {
    return c->cls == ControlClass::Edit || c->cls == ControlClass::ComboBox;
}

// A control without a caption of its own gets a name for screen readers: the group box
// around it, else the button beside it on its row, else what it is. The first tooltip set
// replaces such a name, unless it came from a group box the control has to itself.
void NameUncaptionedControls(Window* d) {
    for (Window* c : d->controls) {
        QWidget* view = ViewOf(c);
        if (c->IsGroupBox() || c->cls == ControlClass::Button ||
            (c->cls == ControlClass::Static && (c->style & SS_TYPEMASK) != SS_ICON)) {
            continue;
        }
        if (!view->accessibleName().isEmpty())
            continue;
        const QRect mine = view->geometry();
        QString name;
        // A group box's title names a control only when no other uncaptioned control shares
        // the box; such a name is kept, not replaced by the tooltip.
        bool shared = false;
        for (Window* box : d->controls) {
            if (box->IsGroupBox() && mine.intersects(ViewOf(box)->geometry())) {
                name = FromText(box->text);
                shared = false;
                for (Window* other : d->controls) {
                    if (other != c && !other->IsGroupBox() && IsUncaptioned(other) &&
                        ViewOf(box)->geometry().contains(ViewOf(other)->geometry())) {
                        shared = true;
                    }
                }
            }
        }
        const bool keepGroupName = !name.isEmpty() && !shared;
        if (c->cls == ControlClass::ProgressBar) {
            // Named by what it shows, never by a neighbouring button's caption.
            view->setAccessibleName("Progress");
            continue;
        }
        if (name.isEmpty() && c->cls == ControlClass::Edit && (c->style & ES_MULTILINE)) {
            name = "Message";
        }
        int nearest = INT_MAX;
        for (Window* other : d->controls) {
            if (!name.isEmpty())
                break;
            const QRect r = ViewOf(other)->geometry();
            const bool sameRow = r.center().y() >= mine.top() && r.center().y() <= mine.bottom();
            if (other->IsPushButton() && sameRow && r.left() >= mine.right() &&
                r.left() - mine.right() < nearest) {
                nearest = r.left() - mine.right();
                name = FromText(other->text);
            }
        }
        if (name.isEmpty() && c->cls == ControlClass::Edit)
            name = "Text";
        if (name.isEmpty() && c->cls == ControlClass::ComboBox)
            name = "List";
        view->setAccessibleName(name);
        view->setProperty("tandrixAutoName", !keepGroupName);
    }
}

}  // namespace

void QtBackend::CreateView(Window* d) {
    if (!Ensure())
        return;
    const DialogTemplate& t = *d->dialogTemplate;
    const double points = DialogPoints(d);
    scale_[d] = Scale(d, points);
    auto* widget = new DialogWidget(d);
    d->view = widget;
    models[widget] = d;
    widget->setObjectName(QString("dialog_%1").arg(t.resourceId));
    widget->setFont(TemplateFont(t, points));
    widget->setWindowFlags(TopLevelFlags(d));
    widget->setWindowTitle(FromText(d->text));
    widget->setAccessibleName(FromText(d->text));
    widget->setAcceptDrops((d->exStyle & WS_EX_ACCEPTFILES) != 0);
    const QRect client = Pixels(d);
    widget->setFixedSize(client.width(), client.height());
    // Template order is also the drawing order; group boxes go to the back so that the
    // controls they frame stay reachable.
    for (Window* c : d->controls) Create(c, widget);
    for (Window* c : d->controls) {
        if (c->IsGroupBox())
            ViewOf(c)->lower();
    }
    NameUncaptionedControls(d);
    GroupRadioButtons(d);
    AnnounceAsAlert(d);
}

void QtBackend::ShowView(Window* d) {
    QWidget* widget = ViewOf(d);
    if (widget == nullptr)
        return;
    if (d->owner != nullptr && ViewOf(d->owner) != nullptr) {
        widget->winId();
        ViewOf(d->owner)->winId();
        widget->windowHandle()->setTransientParent(ViewOf(d->owner)->windowHandle());
        // So the desktop learns that the box is modal to its owner; the dialog manager keeps
        // the owner's input away itself.
        widget->setWindowModality(Qt::WindowModal);
    }
    ApplyFrameHints(d, widget);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        const QRect area = screen->availableGeometry();
        widget->move(area.center() - QPoint(widget->width() / 2, widget->height() / 2));
    }
    widget->show();
    // The offscreen platform has no window stack to raise in.
    if (QGuiApplication::platformName() != "offscreen") {
        widget->raise();
        widget->activateWindow();
    }
    if (d->focus != nullptr && ViewOf(d->focus) != nullptr) {
        ViewOf(d->focus)->setFocus(Qt::OtherFocusReason);
    }
}

void QtBackend::DestroyView(Window* d) {
    for (auto& [id, timer] : timers_[d]) delete timer;
    timers_.erase(d);
    scale_.erase(d);
    QWidget* widget = ViewOf(d);
    if (widget == nullptr)
        return;
    for (Window* c : d->controls) {
        models.erase(ViewOf(c));
        c->view = nullptr;
    }
    models.erase(widget);
    d->view = nullptr;
    widget->hide();
    delete widget;
}

void QtBackend::ShowSystemMenu(Window* d, const QPoint& where) {
    if (!d->hasSystemMenu || d->systemMenu.empty())
        return;
    QMenu menu;
    for (const window::MenuItem& item : d->systemMenu) {
        if (item.separator) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(FromText(item.text));
        action->setEnabled(!item.grayed);
        action->setData(item.id);
    }
    QAction* chosen = menu.exec(where);
    if (chosen != nullptr)
        window::InputSystemCommand(d, chosen->data().toUInt());
}

}  // namespace platform::qt
