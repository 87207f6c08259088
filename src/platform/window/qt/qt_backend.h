// The Qt 6 Widgets backend: the dialog manager's model drawn as real windows. For the program
// and for tests that drive the real widgets under the offscreen platform.
#pragma once

#include <QString>

#include "platform/window/dialog.h"

class QWidget;

namespace platform::qt {

// Creates the application object on the calling thread if there is none yet; the thread
// that runs dialogs must be that thread. Answers false when no display is configured.
bool EnsureApplication();
// The widget that draws a dialog or control, or null.
QWidget* WidgetOf(HWND window);
// The family a face name of the original platform is drawn with ("Arial" -> "Liberation
// Sans", "MS Sans Serif" -> the dialog family).
QString MappedFamily(const char* face);
// The family of the dialog font: the desktop's general font when fontconfig draws it with a
// proportional face, else Liberation Sans.
QString DialogFamily();

}  // namespace platform::qt
