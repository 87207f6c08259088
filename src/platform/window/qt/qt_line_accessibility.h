// What screen readers read of single-line edits that get an interface of ours: a read-only
// edit, and a masked edit, whose key reaches them only as a sighted user sees it. Shared by
// qt_accessibility.cpp and qt_line_accessibility.cpp only.
#pragma once

class QAccessibleInterface;
class QLineEdit;

namespace platform::qt {

// Every interface made by this backend, so that one made by Qt before the widget asked for
// ours is told apart.
class OwnInterface {
  public:
    virtual ~OwnInterface() = default;
};

// Text a screen reader can read, select and move through, but not edit.
QAccessibleInterface* MakeReadOnlyLineInterface(QLineEdit* edit);
// A masked edit: editable, its text read as one mask character per character while masked.
QAccessibleInterface* MakeSecretLineInterface(QLineEdit* edit);
// Puts the masking into the events that go to screen readers: Qt's own line edit sends the
// typed, deleted and replaced text in clear, whatever its echo mode.
void InstallTextEventMasking();

}  // namespace platform::qt
