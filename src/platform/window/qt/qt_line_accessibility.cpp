// The single-line edits' interfaces for screen readers, over the text as the field shows it: a
// read-only edit its text, a masked edit one mask character per character (Qt masks each
// UTF-16 unit, so that is also what the field draws). Qt's own interface of a masked line edit
// answers nothing for its text, and the events Qt's line edit sends for typing, deleting and
// replacing carry the text in clear, whatever its echo mode: the update handler below hands
// screen readers masked copies of those while the key is masked.
#include "platform/window/qt/qt_line_accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTimer>
#include <QVariant>
#include <algorithm>

namespace platform::qt {

namespace {

constexpr QChar kMask(0x25CF);

QString Masks(qsizetype count) {
    return QString(count, kMask);
}

class LineTextInterface : public QAccessibleWidget,
                          public QAccessibleTextInterface,
                          public OwnInterface {
  public:
    explicit LineTextInterface(QLineEdit* edit)
        : QAccessibleWidget(edit, QAccessible::EditableText) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return Shown();
        return QAccessibleWidget::text(t);
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        if (index == 0 && Line()->hasSelectedText()) {
            *start = Line()->selectionStart();
            *end = Line()->selectionEnd();
        }
    }
    int selectionCount() const override { return Line()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { Line()->setSelection(start, end - start); }
    void removeSelection(int) override { Line()->deselect(); }
    void setSelection(int, int start, int end) override { addSelection(start, end); }
    int cursorPosition() const override { return Line()->cursorPosition(); }
    void setCursorPosition(int position) override { Line()->setCursorPosition(position); }
    QString text(int start, int end) const override { return Shown().mid(start, end - start); }
    int characterCount() const override { return static_cast<int>(Line()->text().size()); }
    QRect characterRect(int) const override { return QRect(); }
    int offsetAtPoint(const QPoint& point) const override {
        return Line()->cursorPositionAt(Line()->mapFromGlobal(point));
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return QString();
    }

  protected:
    QLineEdit* Line() const { return static_cast<QLineEdit*>(widget()); }
    // The text as the field shows it, the same length as the field's text.
    virtual QString Shown() const { return Line()->text(); }
};

// Announced as read-only and not as editable.
class ReadOnlyLineInterface final : public LineTextInterface {
  public:
    using LineTextInterface::LineTextInterface;

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.editable = false;
        s.selectableText = true;
        return s;
    }
};

// A masked edit. Offsets count the same in the masked text as in the key, so a screen
// reader's caret, selection and edits land where the user's would.
class SecretLineInterface final : public LineTextInterface,
                                  public QAccessibleEditableTextInterface {
  public:
    explicit SecretLineInterface(QLineEdit* edit) : LineTextInterface(edit) {
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, edit,
                         [edit] { KeepOffClipboard(edit); });
    }

    bool Masked() const { return Line()->echoMode() != QLineEdit::Normal; }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = Line()->isReadOnly();
        s.editable = !s.readOnly;
        s.passwordEdit = Masked();
        s.selectableText = true;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return LineTextInterface::interface_cast(t);
    }
    void setText(QAccessible::Text t, const QString& text) override {
        if (t == QAccessible::Value)
            Replace(0, characterCount(), text);
        else
            QAccessibleWidget::setText(t, text);
    }

    // The show/hide state in words, with the key that switches it: a screen reader reads it
    // with the field and again when it changes, as the eye control never takes the focus.
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Description)
            return LineTextInterface::text(t);
        const QString state =
            Masked() ? "Key hidden, Ctrl+H shows it" : "Key shown, Ctrl+H hides it";
        // A description that only repeats the name (the tooltip that named the field) is
        // not said twice.
        const QString own = QAccessibleWidget::text(t);
        return own.isEmpty() || own == QAccessibleWidget::text(QAccessible::Name)
                   ? state
                   : state + ". " + own;
    }
    QString text(int start, int end) const override {
        const QString part = LineTextInterface::text(start, end);
        QWidget* edit = widget();
        edit->setProperty(kHandedOut, part);
        QTimer::singleShot(0, edit, [edit] { edit->setProperty(kHandedOut, QVariant()); });
        return part;
    }

    void deleteText(int start, int end) override { Replace(start, end, QString()); }
    void insertText(int offset, const QString& text) override { Replace(offset, offset, text); }
    void replaceText(int start, int end, const QString& text) override {
        Replace(start, end, text);
    }

  protected:
    QString Shown() const override {
        return Masked() ? Masks(Line()->text().size()) : Line()->text();
    }

  private:
    // What text() answered last, until the event loop runs again: kept by the widget, which
    // may outlive its interface.
    static constexpr const char* kHandedOut = "tandrixHandedOut";

    // A screen reader's copy or cut (the bridge reads the text here and puts it on the
    // clipboard in the same call) takes the key to the clipboard no more than the keyboard's
    // does, shown or masked: what was handed out is taken off again at once.
    static void KeepOffClipboard(QLineEdit* edit) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        const QString handedOut = edit->property(kHandedOut).toString();
        if (!handedOut.isEmpty() && clipboard->ownsClipboard() && clipboard->text() == handedOut)
            clipboard->clear();
    }

    // The field's text changes as typing changes it; the dialog manager hears of it the same way.
    void Replace(int start, int end, const QString& text) {
        if (Line()->isReadOnly())
            return;
        QString now = Line()->text();
        const int size = static_cast<int>(now.size());
        start = std::clamp(start, 0, size);
        end = std::clamp(end, start, size);
        Line()->setText(now.replace(start, end - start, text));
    }
};

// The handler that was installed before ours (a test's); without one, events go to the
// platform's bridge.
QAccessible::UpdateHandler next = nullptr;

void MaskEvents(QAccessibleEvent* event);

void Pass(QAccessibleEvent* event) {
    if (next != nullptr) {
        next(event);
        return;
    }
    // Qt has applied a table's change to the table's interface before asking the handler,
    // and the bridge does nothing more with it: passed on again, it would be applied twice.
    if (event->type() == QAccessible::TableModelChanged)
        return;
    // Qt hands an event to the bridge only while no handler is installed: ours steps aside
    // for the one call.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(MaskEvents);
}

template <class Event>
void PassMasked(Event* event, Event* masked) {
    masked->setCursorPosition(event->cursorPosition());
    Pass(masked);
}

void MaskEvents(QAccessibleEvent* event) {
    auto* secret = dynamic_cast<SecretLineInterface*>(event->accessibleInterface());
    if (secret == nullptr || !secret->Masked()) {
        Pass(event);
        return;
    }
    QObject* object = event->object();
    switch (event->type()) {
        case QAccessible::TextInserted: {
            auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
            QAccessibleTextInsertEvent masked(object, e->changePosition(),
                                              Masks(e->textInserted().size()));
            PassMasked(e, &masked);
            return;
        }
        case QAccessible::TextRemoved: {
            auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
            QAccessibleTextRemoveEvent masked(object, e->changePosition(),
                                              Masks(e->textRemoved().size()));
            PassMasked(e, &masked);
            return;
        }
        case QAccessible::TextUpdated: {
            auto* e = static_cast<QAccessibleTextUpdateEvent*>(event);
            QAccessibleTextUpdateEvent masked(object, e->changePosition(),
                                              Masks(e->textRemoved().size()),
                                              Masks(e->textInserted().size()));
            PassMasked(e, &masked);
            return;
        }
        case QAccessible::ValueChanged: {
            const QString value =
                static_cast<QAccessibleValueChangeEvent*>(event)->value().toString();
            QAccessibleValueChangeEvent masked(object, Masks(value.size()));
            Pass(&masked);
            return;
        }
        default:
            Pass(event);
    }
}

}  // namespace

QAccessibleInterface* MakeReadOnlyLineInterface(QLineEdit* edit) {
    return new ReadOnlyLineInterface(edit);
}

QAccessibleInterface* MakeSecretLineInterface(QLineEdit* edit) {
    return new SecretLineInterface(edit);
}

void InstallTextEventMasking() {
    const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(MaskEvents);
    if (previous != MaskEvents)
        next = previous;
}

}  // namespace platform::qt
