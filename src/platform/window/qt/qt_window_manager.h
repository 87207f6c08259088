// What the window manager learns about the program's windows: the program's name and class,
// the kind of each window, and which frame decorations and functions a window without a
// system menu gets.
#pragma once

#include <Qt>

class QWidget;

namespace platform::window {
struct Window;
}

namespace platform::qt {

// Names the program to the desktop before its first window: the window class the desktop
// entry's StartupWMClass names, and the desktop entry itself.
void NameApplicationForDesktop();

// The window flags a dialog's top-level window gets. A dialog without an owner (the main
// window, or a prompt of the command-line pass) is a normal window with a taskbar entry; one
// with an owner is a dialog, kept above that owner.
Qt::WindowFlags TopLevelFlags(const window::Window* dialog);

// A window whose template has no system menu gets a title and a border and nothing else, and
// the window manager offers it no close, minimise or maximise; one that minimises it anyway
// sees it (and the windows it was kept above) shown again. Call it whenever Qt may have
// written the hints anew (the native window made, its flags changed); the hints are sent on
// X only.
void ApplyFrameHints(const window::Window* dialog, QWidget* widget);

}  // namespace platform::qt
