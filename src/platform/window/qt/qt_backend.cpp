// The Qt 6 Widgets backend. Every decision (keys, groups, notifications, owners) stays in the
// dialog manager; this file turns the model into widgets and the widgets' input back into the
// manager's input calls.
#include "platform/window/qt/qt_backend.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <map>
#include <unordered_map>

#include "platform/window/window_model.h"

namespace platform::qt {
namespace {

using window::Aspect;
using window::Window;

QString FromText(const std::string& text) {
    return QString::fromUtf8(text.data(), text.size());
}
std::string ToText(const QString& text) {
    return text.toUtf8().toStdString();
}

bool HasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return true;
    }
    return false;
}

// A pattern list "*.Tdx;*.txt" as a Qt name filter that matches without regard to case, as
// the original platform's file systems do: "*.[Tt][Dd][Xx] *.[Tt][Xx][Tt]".
QString CaseFreeFilter(const std::string& name, const std::string& patterns) {
    QStringList globs;
    for (const QString& one : FromText(patterns).split(';', Qt::SkipEmptyParts)) {
        const QString pattern = one.trimmed();
        if (pattern == "*.*" || pattern == "*") {
            globs << "*";
            continue;
        }
        QString glob;
        for (QChar c : pattern) {
            if (c.isLetter() && c.toLower() != c.toUpper()) {
                glob += '[' + QString(c.toUpper()) + QString(c.toLower()) + ']';
            } else {
                glob += c;
            }
        }
        globs << glob;
    }
    return FromText(name) + " (" + globs.join(' ') + ")";
}

class DialogWidget;

class QtBackend final : public window::Backend {
  public:
    bool Available() override { return HasDisplay(); }
    void BaseUnits(const DialogTemplate& t, int* x, int* y) override;
    void CreateView(Window* dialog) override;
    void ShowView(Window* dialog) override;
    void DestroyView(Window* dialog) override;
    void Changed(Window* window, Aspect aspect) override;
    void RunModalLoop(Window* dialog) override;
    void Wake() override;
    bool RunFileDialog(const window::FileDialogRequest& request, std::string* chosen,
                       DWORD* filterIndex) override;
    bool RunFolderDialog(const window::FolderDialogRequest& request, std::string* chosen) override;

    bool Ensure();
    Window* ModelOf(QObject* object);
    void ShowSystemMenu(Window* dialog, const QPoint& where);

    std::unordered_map<QWidget*, Window*> models;

  private:
    friend class DialogWidget;
    void OnWake();
    void Create(Window* control, QWidget* parent);
    void SyncTimers(Window* dialog);
    void SetGeometry(Window* control);
    QRect Pixels(const Window* window) const;
    QFont MapFont(const window::FontSpec& spec) const;
    QFont TemplateFont(const DialogTemplate& t) const;

    QApplication* application_ = nullptr;
    std::atomic<QObject*> dispatcher_{nullptr};
    std::map<Window*, QEventLoop*> loops_;
    std::map<Window*, std::map<UINT_PTR, QTimer*>> timers_;
    std::map<Window*, QPointF> scale_;  // real pixels per reference pixel, per dialog
};

QtBackend& Backend() {
    // Never destroyed: detached threads may still wake it while the program exits.
    static QtBackend* const backend = new QtBackend;
    return *backend;
}

QWidget* ViewOf(const Window* w) {
    return static_cast<QWidget*>(w->view);
}

// The top-level window of a dialog: its close box, the system menu on a right click into the
// free area, and Alt+Space.
class DialogWidget final : public QWidget {
  public:
    explicit DialogWidget(Window* dialog) : dialog_(dialog) {}

  protected:
    void closeEvent(QCloseEvent* event) override {
        // The dialog decides: the close box is the system command Close, which ends as
        // IDCANCEL unless the procedure does otherwise.
        event->ignore();
        if (dialog_ != nullptr && !dialog_->ended && window::IsEnabledNow(dialog_)) {
            window::SendToDialog(dialog_, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
    }
    // Files dragged from a file manager; the controls take no drops of their own, so every
    // drop on the window arrives here. A drop is always taken as a copy, whatever the file
    // manager proposes: it deletes the source of an accepted move, and the program only reads
    // what it is given. A drag that offers no copy is refused.
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (Accepts(event))
            AcceptAsCopy(event);
    }
    void dragMoveEvent(QDragMoveEvent* event) override {
        if (Accepts(event))
            AcceptAsCopy(event);
    }
    void dropEvent(QDropEvent* event) override {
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
    void contextMenuEvent(QContextMenuEvent* event) override {
        if (dialog_ != nullptr && window::IsEnabledNow(dialog_)) {
            Backend().ShowSystemMenu(dialog_, event->globalPos());
        }
    }

  private:
    bool Accepts(const QDropEvent* event) const {
        return dialog_ != nullptr && !dialog_->ended && window::IsEnabledNow(dialog_) &&
               (dialog_->exStyle & WS_EX_ACCEPTFILES) && event->mimeData()->hasUrls() &&
               (event->possibleActions() & Qt::CopyAction);
    }
    static void AcceptAsCopy(QDropEvent* event) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }

    Window* dialog_;
};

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
    void showPopup() override {
        window::InputListShown(model_, true);
        QComboBox::showPopup();
    }
    void hidePopup() override {
        QComboBox::hidePopup();
        window::InputListShown(model_, false);
    }

  private:
    Window* model_;
};

// Keys the dialog manager owns, input to a disabled dialog and focus by mouse, for every
// widget of every dialog.
class InputFilter final : public QObject {
  public:
    bool eventFilter(QObject* object, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
            case QEvent::ContextMenu:
                break;
            case QEvent::FocusIn: {
                Window* w = Backend().ModelOf(object);
                if (w != nullptr && w->kind == window::WindowKind::Control &&
                    w->dialog->focus != w) {
                    window::InputFocus(w);
                }
                return false;
            }
            default:
                return false;
        }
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
        auto* key = static_cast<QKeyEvent*>(event);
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
                if (!alt)
                    return false;  // a focused button clicks itself through Qt
                Backend().ShowSystemMenu(dialog, ViewOf(dialog)->mapToGlobal(QPoint(0, 0)));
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
};

void QtBackend::OnWake() {
    window::RunReadyTasks();
    for (auto& [dialog, loop] : loops_) {
        if (dialog->ended || window::QuitPending())
            loop->exit(0);
    }
}

bool QtBackend::Ensure() {
    if (application_ != nullptr)
        return true;
    if (QApplication::instance() != nullptr) {
        application_ = qobject_cast<QApplication*>(QApplication::instance());
    } else {
        if (!HasDisplay())
            return false;
        static int argc = 1;
        static char name[] = "tandrix";
        static char* argv[] = {name, nullptr};
        application_ = new QApplication(argc, argv);
    }
    if (application_ == nullptr)
        return false;
    QApplication::setWindowIcon(QIcon(":/tandrix/icons/500.png"));
    application_->installEventFilter(new InputFilter);
    dispatcher_ = new QObject;
    return true;
}

Window* QtBackend::ModelOf(QObject* object) {
    for (QObject* o = object; o != nullptr; o = o->parent()) {
        auto* widget = qobject_cast<QWidget*>(o);
        if (widget == nullptr)
            continue;
        auto it = models.find(widget);
        if (it != models.end())
            return it->second;
    }
    return nullptr;
}

QFont QtBackend::TemplateFont(const DialogTemplate& t) const {
    QFont font(MappedFamily(t.fontFace));
    font.setPointSizeF(t.fontPoints > 0 ? t.fontPoints : 8);
    return font;
}

QFont QtBackend::MapFont(const window::FontSpec& spec) const {
    QFont font(MappedFamily(spec.face.c_str()));
    if (spec.height < 0) {
        font.setPixelSize(-spec.height);
    } else if (spec.height > 0) {
        // A positive height is the whole character cell; find the largest size whose cell
        // is no taller.
        int size = spec.height;
        font.setPixelSize(size);
        while (size > 1 && QFontMetrics(font).height() > spec.height) font.setPixelSize(--size);
    }
    if (spec.weight > 0)
        font.setWeight(QFont::Weight(std::clamp(spec.weight, 100, 900)));
    font.setItalic(spec.italic);
    font.setUnderline(spec.underline);
    font.setStrikeOut(spec.strikeOut);
    return font;
}

void QtBackend::BaseUnits(const DialogTemplate& t, int* x, int* y) {
    if (!Ensure()) {
        *x = window::kReferenceBaseX;
        *y = window::kReferenceBaseY;
        return;
    }
    // As the original computes them: the average width of the 52 letters, rounded, and the
    // font's height.
    const QFontMetrics metrics(TemplateFont(t));
    const int width =
        metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    *x = (width + 26) / 52;
    *y = metrics.height();
}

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
    QWidget* widget = nullptr;
    const QString text = FromText(c->text);
    switch (c->cls) {
        case ControlClass::Button: {
            if (c->IsGroupBox()) {
                auto* box = new GroupBoxWidget(text, parent);
                box->setAttribute(Qt::WA_TransparentForMouseEvents);
                widget = box;
                break;
            }
            QAbstractButton* button = nullptr;
            const DWORD type = c->ButtonType();
            if (type == BS_AUTORADIOBUTTON || type == BS_RADIOBUTTON) {
                auto* radio = new QRadioButton(text, parent);
                radio->setAutoExclusive(false);  // groups are the dialog manager's
                button = radio;
            } else if (type == BS_AUTOCHECKBOX || type == BS_CHECKBOX) {
                button = new QCheckBox(text, parent);
            } else {
                auto* push = new QPushButton(text, parent);
                push->setAutoDefault(false);
                button = push;
            }
            QObject::connect(button, &QAbstractButton::clicked, button, [this, c, button] {
                window::InputClick(c);
                if (button->isCheckable()) {
                    const QSignalBlocker block(button);
                    button->setChecked(c->check == BST_CHECKED);
                }
            });
            widget = button;
            break;
        }
        case ControlClass::Edit: {
            const bool readOnly = (c->style & ES_READONLY) != 0;
            if (c->style & ES_MULTILINE) {
                auto* edit = new QPlainTextEdit(parent);
                edit->setReadOnly(readOnly);
                edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
                edit->setVerticalScrollBarPolicy((c->style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded
                                                                         : Qt::ScrollBarAlwaysOff);
                edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                if (!(c->style & WS_BORDER))
                    edit->setFrameShape(QFrame::NoFrame);
                if (readOnly) {
                    // A read-only edit shows on the dialog's own background, as a label would.
                    QPalette palette = edit->palette();
                    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
                    edit->setPalette(palette);
                }
                edit->setPlainText(text);
                QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [c, edit] {
                    const std::string now = ToText(edit->toPlainText());
                    if (now != c->text)
                        window::InputReplaceText(c, now);
                });
                widget = edit;
            } else {
                auto* edit = new QLineEdit(text, parent);
                edit->setReadOnly(readOnly);
                edit->setFrame((c->style & WS_BORDER) != 0);
                if (c->style & ES_PASSWORD)
                    edit->setEchoMode(QLineEdit::Password);
                if (c->style & ES_NUMBER) {
                    edit->setValidator(
                        new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
                }
                QObject::connect(edit, &QLineEdit::textEdited, edit, [c](const QString& now) {
                    window::InputReplaceText(c, ToText(now));
                });
                widget = edit;
            }
            widget->setFocusPolicy((c->style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
            break;
        }
        case ControlClass::Static: {
            auto* label = new QLabel(parent);
            if ((c->style & SS_TYPEMASK) == SS_ICON) {
                QPixmap icon(QString(":/tandrix/icons/%1.png").arg(c->iconResource));
                // Icons are drawn at the platform's icon size, from the control's corner.
                label->setPixmap(
                    icon.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
                label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                label->setAccessibleName("Tandrix");
            } else {
                label->setText(text);
                label->setWordWrap(true);
                label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            }
            widget = label;
            break;
        }
        case ControlClass::ComboBox: {
            auto* combo = new ComboWidget(c, parent);
            QObject::connect(combo, &QComboBox::activated, combo,
                             [c](int index) { window::InputPick(c, index); });
            widget = combo;
            break;
        }
        case ControlClass::ProgressBar: {
            auto* bar = new QProgressBar(parent);
            bar->setTextVisible(false);
            widget = bar;
            break;
        }
    }
    if (c->cls == ControlClass::Button && !c->IsGroupBox()) {
        widget->setFocusPolicy((c->style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
    }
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

void QtBackend::CreateView(Window* d) {
    if (!Ensure())
        return;
    const DialogTemplate& t = *d->dialogTemplate;
    int baseX = 0;
    int baseY = 0;
    BaseUnits(t, &baseX, &baseY);
    scale_[d] =
        QPointF(double(baseX) / window::kReferenceBaseX, double(baseY) / window::kReferenceBaseY);
    auto* widget = new DialogWidget(d);
    d->view = widget;
    models[widget] = d;
    widget->setObjectName(QString("dialog_%1").arg(t.resourceId));
    widget->setFont(TemplateFont(t));
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (d->style & WS_SYSMENU)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if ((d->style & WS_SYSMENU) && (d->style & WS_MINIMIZEBOX)) {
        flags |= Qt::WindowMinimizeButtonHint;
    }
    if (d->topmost)
        flags |= Qt::WindowStaysOnTopHint;
    widget->setWindowFlags(flags);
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
    // A control without a caption of its own gets a name for screen readers: the group box
    // around it, else the button beside it on its row, else what it is. A tooltip set later
    // replaces such a name.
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
        for (Window* box : d->controls) {
            if (box->IsGroupBox() && mine.intersects(ViewOf(box)->geometry())) {
                name = FromText(box->text);
            }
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
        if (name.isEmpty() && c->cls == ControlClass::ProgressBar)
            name = "Progress";
        if (name.isEmpty() && c->cls == ControlClass::Edit)
            name = "Text";
        if (name.isEmpty() && c->cls == ControlClass::ComboBox)
            name = "List";
        view->setAccessibleName(name);
        view->setProperty("tandrixAutoName", true);
    }
}

void QtBackend::ShowView(Window* d) {
    QWidget* widget = ViewOf(d);
    if (widget == nullptr)
        return;
    if (d->owner != nullptr && ViewOf(d->owner) != nullptr) {
        widget->winId();
        ViewOf(d->owner)->winId();
        widget->windowHandle()->setTransientParent(ViewOf(d->owner)->windowHandle());
    }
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

void QtBackend::SyncTimers(Window* d) {
    auto& running = timers_[d];
    for (auto it = running.begin(); it != running.end();) {
        if (d->timers.count(it->first) == 0) {
            delete it->second;
            it = running.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& [id, period] : d->timers) {
        QTimer*& timer = running[id];
        if (timer == nullptr) {
            timer = new QTimer;
            QObject::connect(timer, &QTimer::timeout, timer,
                             [d, id = id] { window::DeliverTimer(d, id); });
        }
        if (timer->interval() != static_cast<int>(period) || !timer->isActive()) {
            timer->start(static_cast<int>(period));
        }
    }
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
        case Aspect::Text: {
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
            break;
        }
        case Aspect::Enabled:
            // A dialog behind a modal box keeps its look; the input filter keeps input away.
            if (!w->IsDialog())
                widget->setEnabled(w->enabled);
            break;
        case Aspect::Visible:
            if (!w->IsDialog())
                widget->setVisible(w->visible);
            break;
        case Aspect::Check:
            if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
                button->setChecked(w->check == BST_CHECKED);
            }
            break;
        case Aspect::Items:
        case Aspect::Selection:
            if (auto* combo = qobject_cast<QComboBox*>(widget)) {
                if (aspect == Aspect::Items) {
                    combo->clear();
                    for (const std::string& item : w->items) combo->addItem(FromText(item));
                }
                combo->setCurrentIndex(w->selection);
            }
            break;
        case Aspect::Font:
            widget->setFont(w->font ? MapFont(*w->font) : QFont());
            if (!w->IsDialog())
                SetGeometry(w);
            break;
        case Aspect::Progress:
            if (auto* bar = qobject_cast<QProgressBar*>(widget)) {
                bar->setRange(w->rangeMin, w->rangeMax);
                bar->setValue(w->progress);
            }
            break;
        case Aspect::Tooltip:
            widget->setToolTip(FromText(w->tooltip));
            widget->setAccessibleDescription(FromText(w->tooltip));
            if (widget->property("tandrixAutoName").toBool()) {
                widget->setAccessibleName(FromText(w->tooltip));
            }
            break;
        case Aspect::Rect:
            if (!w->IsDialog())
                widget->setGeometry(Pixels(w));
            break;
        case Aspect::Topmost: {
            const bool visible = widget->isVisible();
            widget->setWindowFlag(Qt::WindowStaysOnTopHint, w->topmost);
            if (visible)
                widget->show();
            break;
        }
        case Aspect::Focus:
            if (w->focus != nullptr && ViewOf(w->focus) != nullptr && widget->isVisible()) {
                ViewOf(w->focus)->setFocus(Qt::OtherFocusReason);
            }
            break;
        case Aspect::Minimised:
            if (w->minimised) {
                widget->showMinimized();
            } else {
                widget->showNormal();
            }
            break;
        case Aspect::Timers:
            break;
    }
}

void QtBackend::RunModalLoop(Window* d) {
    QEventLoop loop;
    loops_[d] = &loop;
    window::RunReadyTasks();
    if (!d->ended && !window::QuitPending())
        loop.exec();
    loops_.erase(d);
}

void QtBackend::Wake() {
    QObject* dispatcher = dispatcher_.load();
    if (dispatcher == nullptr)
        return;
    QMetaObject::invokeMethod(
        dispatcher, [this] { OnWake(); }, Qt::QueuedConnection);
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

bool QtBackend::RunFileDialog(const window::FileDialogRequest& request, std::string* chosen,
                              DWORD* filterIndex) {
    if (!Ensure())
        return false;
    QFileDialog dialog(nullptr, FromText(request.title));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    QStringList filters;
    for (std::size_t i = 0; i < request.filterNames.size(); ++i) {
        filters << CaseFreeFilter(request.filterNames[i], request.filterPatterns[i]);
    }
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        if (request.filterIndex >= 1 && request.filterIndex <= filters.size()) {
            dialog.selectNameFilter(filters[static_cast<int>(request.filterIndex) - 1]);
        }
    }
    const QFileInfo start(FromText(request.startPath));
    if (start.isDir()) {
        dialog.setDirectory(start.absoluteFilePath());
    } else if (start.exists()) {
        dialog.setDirectory(start.absolutePath());
        dialog.selectFile(start.fileName());
    }
    if (request.owner != nullptr && ViewOf(request.owner) != nullptr) {
        dialog.winId();
        dialog.windowHandle()->setTransientParent(ViewOf(request.owner)->windowHandle());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    *chosen = ToText(dialog.selectedFiles().first());
    const int index = filters.indexOf(dialog.selectedNameFilter());
    if (index >= 0)
        *filterIndex = static_cast<DWORD>(index + 1);
    return true;
}

bool QtBackend::RunFolderDialog(const window::FolderDialogRequest& request, std::string* chosen) {
    if (!Ensure())
        return false;
    QFileDialog dialog(nullptr, FromText(request.title));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (request.owner != nullptr && ViewOf(request.owner) != nullptr) {
        dialog.winId();
        dialog.windowHandle()->setTransientParent(ViewOf(request.owner)->windowHandle());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    *chosen = ToText(dialog.selectedFiles().first());
    return true;
}

// Linked into an executable, Qt draws its windows.
struct Registration {
    Registration() { window::RegisterBackend(&Backend()); }
} g_registration;

}  // namespace

bool EnsureApplication() {
    return Backend().Ensure();
}

QWidget* WidgetOf(HWND handle) {
    QWidget* widget = nullptr;
    window::RunOnWindowThread(handle, [&] {
        if (Window* w = window::FromHandle(handle))
            widget = ViewOf(w);
    });
    return widget;
}

QString MappedFamily(const char* face) {
    const QString name = face != nullptr ? QString::fromUtf8(face) : QString();
    // Metric-compatible equivalents where Debian has them (fonts-liberation).
    if (name.compare("Arial", Qt::CaseInsensitive) == 0)
        return "Liberation Sans";
    if (name.compare("Times New Roman", Qt::CaseInsensitive) == 0)
        return "Liberation Serif";
    if (name.compare("Courier New", Qt::CaseInsensitive) == 0)
        return "Liberation Mono";
    if (name.isEmpty() || name.startsWith("MS Sans Serif", Qt::CaseInsensitive) ||
        name.startsWith("MS Shell Dlg", Qt::CaseInsensitive)) {
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }
    return name;
}

}  // namespace platform::qt
