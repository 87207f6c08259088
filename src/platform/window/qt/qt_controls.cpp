// The widgets per control kind: a control's widget made from its model, placed in real pixels,
// and redrawn when the model changes.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>

#include "platform/window/qt/qt_backend_internal.h"
#include "platform/window/qt/qt_window_manager.h"

namespace platform::qt {

namespace {

// The application's style with the gap between a radio button's or check box's mark and its
// text as narrow as the original's: the templates give the text no more room than that.
class MarkStyle final : public QProxyStyle {
  public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        const int value = QProxyStyle::pixelMetric(metric, option, widget);
        if (metric == PM_RadioButtonLabelSpacing || metric == PM_CheckBoxLabelSpacing)
            return std::max(1, value / 2);
        return value;
    }
};

QStyle* Marks() {
    // Made once, after the application, which then owns it.
    static QStyle* const style = [] {
        auto* marks = new MarkStyle;
        marks->setParent(qApp);
        return marks;
    }();
    return style;
}

// A group box as the original draws it: the frame's top line runs through the middle of the
// title, so that controls placed just below the title in a template stay clear of the line.
class GroupBoxWidget final : public QGroupBox {
  public:
    GroupBoxWidget(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QFontMetrics metrics(font());
        const int lineY = metrics.height() / 2;
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(QRect(0, lineY, width() - 1, height() - lineY - 1));
        if (title().isEmpty())
            return;
        const int textWidth = metrics.horizontalAdvance(title());
        const QRect titleRect(6, 0, textWidth + 4, metrics.height());
        painter.fillRect(titleRect, palette().color(QPalette::Window));
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                       QPalette::WindowText));
        painter.drawText(titleRect, Qt::AlignCenter, title());
    }
};

// A drop-down list that reports its list opening and closing.
class ComboWidget final : public QComboBox {
  public:
    ComboWidget(Window* model, QWidget* parent) : QComboBox(parent), model_(model) {}
    // The list opens only where the dialog manager takes the input: a screen reader's press
    // reaches here also on a disabled list or behind a modal box.
    void showPopup() override {
        if (window::InputListShown(model_, true))
            QComboBox::showPopup();
    }
    void hidePopup() override {
        QComboBox::hidePopup();
        window::InputListShown(model_, false);
    }

  private:
    Window* model_;
};

// A radio button or check box that never changes its tick by itself: a click reaches the
// dialog manager, whose answer the widget then shows.
template <class Base>
class ModelChoice final : public Base {
  public:
    explicit ModelChoice(QWidget* parent) : Base(parent) {}

  protected:
    void nextCheckState() override {}
};

// One widget per control kind, wired to report what the user does to the control's model.

QWidget* MakeButton(Window* c, const QString& text, QWidget* parent) {
    if (c->IsGroupBox()) {
        auto* box = new GroupBoxWidget(text, parent);
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        return box;
    }
    QAbstractButton* button = nullptr;
    const DWORD type = c->ButtonType();
    if (type == BS_AUTORADIOBUTTON || type == BS_RADIOBUTTON) {
        // Groups are the dialog manager's (GroupRadioButtons turns Qt's exclusivity off).
        button = new ModelChoice<QRadioButton>(parent);
        UseOwnInterface(button, "radio");
        button->setStyle(Marks());
        button->setText(text);
    } else if (type == BS_AUTOCHECKBOX || type == BS_CHECKBOX) {
        button = new ModelChoice<QCheckBox>(parent);
        UseOwnInterface(button, "check");
        button->setStyle(Marks());
        button->setText(text);
    } else {
        auto* push = new QPushButton(text, parent);
        push->setAutoDefault(false);
        button = push;
    }
    QObject::connect(button, &QAbstractButton::clicked, button, [c, button] {
        window::InputClick(c);
        if (button->isCheckable()) {
            const QSignalBlocker block(button);
            button->setChecked(c->check == BST_CHECKED);
        }
    });
    button->setFocusPolicy((c->style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
    return button;
}

QWidget* MakeMultiLineEdit(Window* c, const QString& text, bool readOnly, QWidget* parent) {
    auto* edit = new QPlainTextEdit(parent);
    edit->setReadOnly(readOnly);
    edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A read-only text longer than its area gets a scroll bar, so that it can still be read
    // to its end; one that fits shows none.
    edit->setVerticalScrollBarPolicy((c->style & WS_VSCROLL) || readOnly ? Qt::ScrollBarAsNeeded
                                                                         : Qt::ScrollBarAlwaysOff);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (!(c->style & WS_BORDER)) {
        edit->setFrameShape(QFrame::NoFrame);
        // Without a frame the text starts at the area's edge, as the original's does; the
        // document's own margin would cost the prompt half a line.
        if (readOnly)
            edit->document()->setDocumentMargin(0);
    }
    if (readOnly) {
        // A read-only edit shows on the dialog's own background, as a label would.
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Window));
        edit->setPalette(palette);
    }
    edit->setPlainText(text);
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [c, edit] {
        const std::string now = ToText(edit->toPlainText());
        if (now == c->text)
            return;
        if (window::InputReplaceText(c, now))
            return;
        // Refused (a read-only message changed through a screen reader's editable-text
        // interface): the model's text comes back once the document has finished its change.
        QTimer::singleShot(0, edit, [c, edit] {
            const QSignalBlocker block(edit);
            edit->setPlainText(FromText(c->text));
        });
    });
    return edit;
}

QWidget* MakeLineEdit(Window* c, const QString& text, bool readOnly, QWidget* parent) {
    QLineEdit* edit = nullptr;
    if (c->style & ES_PASSWORD) {
        edit = static_cast<QLineEdit*>(MakeSecretEdit(c, text, parent));
    } else {
        edit = new QLineEdit(parent);
        if (readOnly)
            UseOwnInterface(edit, "read-only");
        edit->setText(text);
    }
    edit->setReadOnly(readOnly);
    edit->setFrame((c->style & WS_BORDER) != 0);
    if (readOnly) {
        // Read-only: the dialog's background, as the platform draws such a field.
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Window));
        edit->setPalette(palette);
    }
    if (c->style & ES_NUMBER) {
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
    }
    // Every change the model did not make is the user's: typing, and text set through a
    // screen reader's editable-text interface. The model's own changes come with the widget's
    // signals blocked. What the dialog manager refuses is taken back at once.
    QObject::connect(edit, &QLineEdit::textChanged, edit, [c, edit](const QString& now) {
        window::InputReplaceText(c, ToText(now));
        const QString held = FromText(c->text);
        if (edit->text() != held) {
            const QSignalBlocker block(edit);
            edit->setText(held);
        }
    });
    return edit;
}

QWidget* MakeEdit(Window* c, const QString& text, QWidget* parent) {
    const bool readOnly = (c->style & ES_READONLY) != 0;
    QWidget* widget = (c->style & ES_MULTILINE) ? MakeMultiLineEdit(c, text, readOnly, parent)
                                                : MakeLineEdit(c, text, readOnly, parent);
    widget->setFocusPolicy((c->style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
    return widget;
}

QWidget* MakeStatic(Window* c, const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    if ((c->style & SS_TYPEMASK) == SS_ICON) {
        QPixmap icon(QString(":/tandrix/icons/%1.png").arg(c->iconResource));
        // Icons are drawn at the platform's icon size, from the control's corner.
        label->setPixmap(icon.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setAccessibleName("Tandrix");
    } else {
        label->setText(text);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    return label;
}

QWidget* MakeComboBox(Window* c, QWidget* parent) {
    auto* combo = new ComboWidget(c, parent);
    QObject::connect(combo, &QComboBox::activated, combo,
                     [c](int index) { window::InputPick(c, index); });
    return combo;
}

QWidget* MakeProgressBar(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setTextVisible(false);
    return bar;
}

QWidget* MakeWidget(Window* c, QWidget* parent) {
    const QString text = FromText(c->text);
    switch (c->cls) {
        case ControlClass::Button:
            return MakeButton(c, text, parent);
        case ControlClass::Edit:
            return MakeEdit(c, text, parent);
        case ControlClass::Static:
            return MakeStatic(c, text, parent);
        case ControlClass::ComboBox:
            return MakeComboBox(c, parent);
        case ControlClass::ProgressBar:
            return MakeProgressBar(parent);
    }
    return nullptr;
}

// The model's aspects that a widget shows in a way of its kind.

void ShowText(const Window* w, QWidget* widget) {
    const QString text = FromText(w->text);
    if (w->IsDialog()) {
        widget->setWindowTitle(text);
    } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        if (line->text() != text)
            line->setText(text);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        if (plain->toPlainText() != text)
            plain->setPlainText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(text);
    } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
        box->setTitle(text);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(text);
    }
}

void ShowCheck(const Window* w, QWidget* widget) {
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setChecked(w->check == BST_CHECKED);
    }
}

void ShowProgress(const Window* w, QWidget* widget) {
    if (auto* bar = qobject_cast<QProgressBar*>(widget)) {
        const bool fills = bar->value() < w->progress && w->progress >= w->rangeMax;
        bar->setRange(w->rangeMin, w->rangeMax);
        bar->setValue(w->progress);
        // Only the end of the work fills the bar; its periodic updates would tell that late.
        if (fills && widget->isVisible())
            AnnounceNotice(widget, "Progress ended");
    }
}

void ShowItems(const Window* w, QWidget* widget, bool itemsChanged) {
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        if (itemsChanged) {
            combo->clear();
            for (const std::string& item : w->items) combo->addItem(FromText(item));
        }
        combo->setCurrentIndex(w->selection);
    }
}

void ShowTooltip(const Window* w, QWidget* widget) {
    const QString tip = FromText(w->tooltip);
    widget->setToolTip(tip);
    // What the program adds for screen readers (SetAccessibleDescription) comes first.
    const QString added = FromText(w->accessibleDescription);
    widget->setAccessibleDescription(added.isEmpty() ? tip
                                     : tip.isEmpty() ? added
                                                     : added + ". " + tip);
    // The first tooltip names a control that has no caption; later ones change only its
    // description, so that a screen reader's name for it stays the same.
    if (!tip.isEmpty() && widget->property("tandrixAutoName").toBool()) {
        widget->setAccessibleName(FromText(w->tooltip));
        widget->setProperty("tandrixAutoName", false);
    }
}

void ShowTopmost(const Window* w, QWidget* widget) {
    const bool visible = widget->isVisible();
    widget->setWindowFlag(Qt::WindowStaysOnTopHint, w->topmost);
    if (widget->windowHandle() != nullptr)
        ApplyFrameHints(w, widget);
    if (visible)
        widget->show();
}

void ShowMinimised(const Window* w, QWidget* widget) {
    if (w->minimised) {
        widget->showMinimized();
    } else {
        widget->showNormal();
    }
}

}  // namespace

QRect QtBackend::Pixels(const Window* w) const {
    auto it = scale_.find(w->dialog);
    const QPointF s = it != scale_.end() ? it->second : QPointF(1, 1);
    const int left = qRound(w->rect.left * s.x());
    const int top = qRound(w->rect.top * s.y());
    const int right = qRound(w->rect.right * s.x());
    const int bottom = qRound(w->rect.bottom * s.y());
    return QRect(left, top, right - left, bottom - top);
}

void QtBackend::SetGeometry(Window* c) {
    QWidget* widget = ViewOf(c);
    QRect rect = Pixels(c);
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        // A drop-down list's height in the template is that of the opened list; the closed
        // box is as high as its font needs.
        const int closed = std::min(rect.height(), combo->sizeHint().height());
        const int item = std::max(1, QFontMetrics(combo->font()).height() + 2);
        combo->setMaxVisibleItems(std::max(1, (rect.height() - closed) / item));
        rect.setHeight(closed);
    }
    widget->setGeometry(rect);
}

void QtBackend::Create(Window* c, QWidget* parent) {
    QWidget* widget = MakeWidget(c, parent);
    widget->setAcceptDrops(false);
    widget->setObjectName(c->id >= 0 ? QString("control_%1").arg(c->id)
                                     : QString("static_%1").arg(c->dialog->controls.size()));
    c->view = widget;
    models[widget] = c;
    SetGeometry(c);
    widget->setEnabled(c->enabled);
    widget->setVisible(c->visible);
    if (c->font)
        widget->setFont(MapFont(*c->font));
}

void QtBackend::Changed(Window* w, Aspect aspect) {
    if (w->kind == window::WindowKind::Dialog && aspect == Aspect::Timers) {
        SyncTimers(w);
        return;
    }
    QWidget* widget = ViewOf(w);
    if (widget == nullptr)
        return;
    const QSignalBlocker block(widget);
    switch (aspect) {
        case Aspect::Text:
            ShowText(w, widget);
            break;
        case Aspect::Enabled:
            // A dialog behind a modal box keeps its look; the input filter keeps input away.
            if (!w->IsDialog()) {
                widget->setEnabled(w->enabled);
            } else if (window::IsEnabledNow(w) && w->focus != nullptr &&
                       ViewOf(w->focus) != nullptr) {
                // Taking input again, the dialog's focus is the model's: a focus that Qt
                // moved meanwhile (a screen reader's focus action) would come back with the
                // window's activation.
                ViewOf(w->focus)->setFocus(Qt::OtherFocusReason);
            }
            break;
        case Aspect::Visible:
            if (!w->IsDialog()) {
                // A progress bar appears as work starts, which screen readers would otherwise
                // tell only with its next periodic update.
                const bool appears = w->visible && widget->isHidden();
                widget->setVisible(w->visible);
                if (appears && w->cls == ControlClass::ProgressBar)
                    AnnounceNotice(widget, "Progress started");
            }
            break;
        case Aspect::Check:
            ShowCheck(w, widget);
            break;
        case Aspect::Items:
        case Aspect::Selection:
            ShowItems(w, widget, aspect == Aspect::Items);
            break;
        case Aspect::Font:
            widget->setFont(w->font ? MapFont(*w->font) : QFont());
            if (!w->IsDialog())
                SetGeometry(w);
            break;
        case Aspect::Progress:
            ShowProgress(w, widget);
            break;
        case Aspect::Tooltip:
            ShowTooltip(w, widget);
            break;
        case Aspect::Rect:
            if (w->IsDialog())
                widget->setFixedSize(Pixels(w).size());
            else
                widget->setGeometry(Pixels(w));
            break;
        case Aspect::Topmost:
            ShowTopmost(w, widget);
            break;
        case Aspect::Focus:
            if (w->focus != nullptr && ViewOf(w->focus) != nullptr && widget->isVisible()) {
                ViewOf(w->focus)->setFocus(Qt::OtherFocusReason);
            }
            break;
        case Aspect::Minimised:
            ShowMinimised(w, widget);
            break;
        case Aspect::Reveal:
            ShowReveal(w, widget);
            break;
        case Aspect::Timers:
            break;
    }
}

}  // namespace platform::qt
