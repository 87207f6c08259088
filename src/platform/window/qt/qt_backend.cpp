// The Qt 6 Widgets backend. Every decision (keys, groups, notifications, owners) stays in the
// dialog manager; the backend turns the model into widgets and the widgets' input back into the
// manager's input calls. This file is the module's entry: the backend object and its
// registration, the application object, the modal loop, wake-ups and timers.
#include "platform/window/qt/qt_backend.h"

#include <QApplication>
#include <QEventLoop>
#include <QIcon>
#include <QTimer>
#include <cstdlib>

#include "platform/window/qt/qt_backend_internal.h"
#include "platform/window/qt/qt_window_manager.h"

namespace platform::qt {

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

QtBackend& Backend() {
    // Never destroyed: detached threads may still wake it while the program exits.
    static QtBackend* const backend = new QtBackend;
    return *backend;
}

QWidget* ViewOf(const Window* w) {
    return static_cast<QWidget*>(w->view);
}

void QtBackend::OnWake() {
    window::RunReadyTasks();
    CloseFileDialogsOfEndedOwners();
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
    NameApplicationForDesktop();
    QApplication::setWindowIcon(QIcon(":/tandrix/icons/500.png"));
    application_->installEventFilter(new InputFilter);
    InstallAccessibility();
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

namespace {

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

}  // namespace platform::qt
