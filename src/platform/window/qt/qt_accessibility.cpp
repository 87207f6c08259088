// What screen readers see of the dialogs' widgets and what their actions do. A press or a
// toggle from assistive technology is the user's click and goes to the dialog manager as one;
// the states a screen reader reads (ticked, read-only, shown) come from the model, so that the
// tree never holds a state the model does not. The single-line edits' interfaces are in
// qt_line_accessibility.cpp; Qt's own interfaces serve every other widget.
#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <QVariant>

#include "platform/window/qt/qt_backend_internal.h"
#include "platform/window/qt/qt_line_accessibility.h"

namespace platform::qt {

namespace {

// The widget property that names the interface a widget gets from us.
constexpr const char* kKindProperty = "tandrixAccessible";

Window* ModelFor(QObject* object) {
    return Backend().ModelOf(object);
}

// Radio buttons and check boxes: the role of their kind whatever Qt's exclusivity setting,
// the tick from the model, and a radio button's group named by the group box around it.
class ChoiceInterface final : public QAccessibleWidget, public OwnInterface {
  public:
    ChoiceInterface(QWidget* widget, bool radio)
        : QAccessibleWidget(widget, radio ? QAccessible::RadioButton : QAccessible::CheckBox),
          radio_(radio) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            if (auto* button = qobject_cast<QAbstractButton*>(widget()))
                return button->text();
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        const Window* model = ModelFor(widget());
        s.checked = model != nullptr && model->check == BST_CHECKED;
        return s;
    }

    QStringList actionNames() const override {
        QStringList names;
        if (widget()->isEnabled())
            names << toggleAction() << pressAction();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (action == toggleAction() || action == pressAction()) {
            // The click comes from the event loop, after the screen reader has its answer:
            // what it starts may open a modal box, which would keep the answer waiting.
            QWidget* button = widget();
            QTimer::singleShot(0, button, [button] {
                if (Window* model = ModelFor(button))
                    window::InputClick(model);
            });
            return;
        }
        QAccessibleWidget::doAction(action);
    }

    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
        QAccessible::Relation match) const override {
        auto list = QAccessibleWidget::relations(match);
        if (!radio_ || !(match & QAccessible::Label))
            return list;
        // The group box that frames the button labels its group, as screen readers announce
        // a radio group by its label.
        const Window* model = ModelFor(widget());
        if (model == nullptr || model->dialog == nullptr)
            return list;
        for (const Window* box : model->dialog->controls) {
            const RECT& r = box->rect;
            const RECT& mine = model->rect;
            if (box->IsGroupBox() && ViewOf(box) != nullptr && mine.left >= r.left &&
                mine.right <= r.right && mine.top >= r.top && mine.bottom <= r.bottom) {
                if (QAccessibleInterface* label =
                        QAccessible::queryAccessibleInterface(ViewOf(box)))
                    list.append({label, QAccessible::Label});
            }
        }
        return list;
    }

  private:
    bool radio_;
};

// The show/hide control inside a masked edit: a toggle whose name stays the same and whose
// state says whether the key shows.
class RevealInterface final : public QAccessibleWidget, public OwnInterface {
  public:
    explicit RevealInterface(QWidget* widget) : QAccessibleWidget(widget, QAccessible::CheckBox) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return kRevealName;
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        const Window* edit = ModelFor(widget());
        s.checked = edit != nullptr && edit->revealed;
        return s;
    }
    QStringList actionNames() const override {
        QStringList names;
        if (widget()->isEnabled())
            names << toggleAction() << pressAction();
        return names;
    }
    void doAction(const QString& action) override {
        if (action == toggleAction() || action == pressAction()) {
            if (Window* edit = ModelFor(widget()))
                window::InputToggleReveal(edit);
        }
    }
};

// A system-modal box is a message to the user: an alert, described by its message (the
// read-only multi-line edit without a tab stop), which a screen reader reads out when the box
// appears even though the message itself takes no focus.
class AlertInterface final : public QAccessibleWidget, public OwnInterface {
  public:
    explicit AlertInterface(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::AlertMessage) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Description) {
            const Window* dialog = ModelFor(widget());
            QString message;
            if (dialog == nullptr)
                return message;
            for (const Window* c : dialog->controls) {
                if (c->cls == ControlClass::Edit && (c->style & ES_MULTILINE) &&
                    (c->style & ES_READONLY) && !(c->style & WS_TABSTOP)) {
                    message += FromText(c->text);
                }
            }
            if (!dialog->accessibleDescription.empty())
                message += "\n" + FromText(dialog->accessibleDescription);
            return message;
        }
        return QAccessibleWidget::text(t);
    }
};

// The hidden object through which a window's notices reach screen readers: a notification
// named by the last notice, which they read when it is shown.
class NoticeInterface final : public QAccessibleWidget, public OwnInterface {
  public:
    explicit NoticeInterface(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Notification) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return widget()->property(kNoticeProperty).toString();
        return QString();
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = false;
        return s;
    }

    static constexpr const char* kNoticeProperty = "tandrixNotice";
};

QAccessibleInterface* Factory(const QString&, QObject* object) {
    if (object == nullptr || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    const QString kind = object->property(kKindProperty).toString();
    if (kind == "radio" || kind == "check")
        return new ChoiceInterface(widget, kind == "radio");
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        if (kind == "read-only")
            return MakeReadOnlyLineInterface(line);
        if (kind == "secret")
            return MakeSecretLineInterface(line);
    }
    if (kind == "reveal")
        return new RevealInterface(widget);
    if (kind == "alert")
        return new AlertInterface(widget);
    if (kind == "notice")
        return new NoticeInterface(widget);
    return nullptr;
}

}  // namespace

void InstallAccessibility() {
    QAccessible::installFactory(Factory);
    InstallTextEventMasking();
}

void UseOwnInterface(QWidget* widget, const char* kind) {
    widget->setProperty(kKindProperty, QString(kind));
    if (!QAccessible::isActive())
        return;
    // An interface Qt made while the widget was being built (its caption set, say) would
    // stay in Qt's cache; it goes before any screen reader has seen the widget.
    QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(widget);
    if (existing != nullptr && dynamic_cast<OwnInterface*>(existing) == nullptr) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
        QAccessible::queryAccessibleInterface(widget);
    }
}

void GroupRadioButtons(Window* dialog) {
    QButtonGroup* group = nullptr;
    for (Window* c : dialog->controls) {
        auto* radio = qobject_cast<QRadioButton*>(ViewOf(c));
        if (radio == nullptr)
            continue;
        if (group == nullptr) {
            group = new QButtonGroup(ViewOf(dialog));
            group->setExclusive(false);
        }
        group->addButton(radio);
    }
}

void AnnounceAsAlert(Window* dialog) {
    if (dialog->style & DS_SYSMODAL)
        UseOwnInterface(ViewOf(dialog), "alert");
}

void AnnounceNotice(QWidget* widget, const QString& text) {
    if (widget == nullptr || !QAccessible::isActive())
        return;
    // One object for each text: a screen reader reads the name when it comes to the event,
    // which may be after the next notice (a short job's end after its start).
    QWidget* window = widget->window();
    const QString name = "tandrixNotice " + text;
    auto* notice = window->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
    if (notice == nullptr) {
        notice = new QWidget(window);
        notice->setObjectName(name);
        notice->hide();
        notice->setProperty(NoticeInterface::kNoticeProperty, text);
        UseOwnInterface(notice, "notice");
    }
    QAccessibleEvent shown(notice, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

}  // namespace platform::qt
