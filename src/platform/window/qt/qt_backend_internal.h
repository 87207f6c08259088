// The Qt backend's own declarations, shared by its files only: the backend object, the
// dialog's top-level widget, the input filter and the text conversions.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QWidget>
#include <atomic>
#include <map>
#include <string>
#include <unordered_map>

#include "platform/window/window_model.h"

class QApplication;
class QEventLoop;
class QFont;
class QTimer;
class QCloseEvent;
class QContextMenuEvent;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;

namespace platform::qt {

using window::Aspect;
using window::Window;

QString FromText(const std::string& text);
std::string ToText(const QString& text);
// Whether a display is configured (DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM).
bool HasDisplay();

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
    int TextHeight(const Window* control) override;
    bool WorkArea(const Window* dialog, RECT* area) override;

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
    QFont TemplateFont(const DialogTemplate& t, double points) const;
    // The dialog font's size for this dialog, and the scale its base units give.
    double DialogPoints(const Window* dialog) const;
    QPointF Scale(const Window* dialog, double points) const;

    QApplication* application_ = nullptr;
    std::atomic<QObject*> dispatcher_{nullptr};
    std::map<Window*, QEventLoop*> loops_;
    std::map<Window*, std::map<UINT_PTR, QTimer*>> timers_;
    std::map<Window*, QPointF> scale_;  // real pixels per reference pixel, per dialog
};

QtBackend& Backend();
QWidget* ViewOf(const Window* w);
// Ends the file dialogs whose owner has ended or whose program quits (qt_file_dialogs.cpp).
void CloseFileDialogsOfEndedOwners();

// The top-level window of a dialog: its close box, the system menu on a right click into the
// free area, and Alt+Space (qt_dialog.cpp); files dragged onto it (qt_drag_drop.cpp).
class DialogWidget final : public QWidget {
  public:
    explicit DialogWidget(Window* dialog) : dialog_(dialog) {}

  protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

  private:
    bool Accepts(const QDropEvent* event) const;
    static void AcceptAsCopy(QDropEvent* event);

    Window* dialog_;
};

// Screen readers (qt_accessibility.cpp): the interfaces through which assistive technology
// reads and acts on our widgets, so that its actions reach the dialog manager as user input.
void InstallAccessibility();
// A dialog's radio buttons put in one group that is not exclusive: the dialog manager keeps
// the groups, and Qt keeps the radio role of a button that is exclusive by its own setting.
void GroupRadioButtons(Window* dialog);
// Gives the widget our interface of that kind ("radio", "check", "read-only", "secret",
// "reveal", "alert") instead of Qt's.
void UseOwnInterface(QWidget* widget, const char* kind);
// A system-modal box is announced as an alert whose description is its message.
void AnnounceAsAlert(Window* dialog);
// Has screen readers say text now, as a notification of the window that widget is in: for
// a change that no focused control's own events tell (a state shown by a control that never
// takes the focus).
void AnnounceNotice(QWidget* widget, const QString& text);

// A masked edit with its show/hide control inside the field (qt_secret_edit.cpp).
QWidget* MakeSecretEdit(Window* c, const QString& text, QWidget* parent);
void ShowReveal(const Window* w, QWidget* widget);
// The show/hide control's accessible name, which stays the same in both states.
inline constexpr const char* kRevealName = "Show key";

// Keys the dialog manager owns, input to a disabled dialog and focus by mouse, for every
// widget of every dialog (qt_input.cpp).
class InputFilter final : public QObject {
  public:
    bool eventFilter(QObject* object, QEvent* event) override;
};

}  // namespace platform::qt
