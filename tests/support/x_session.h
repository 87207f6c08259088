// A desktop session of a test's own, for tests that drive the real program's window: an X
// server (Xvfb) on a display number it picks itself, a private D-Bus session bus, the
// accessibility bus on it, and a small window manager (openbox) with a configuration of its
// own. Tests in parallel each get their own session; nothing reaches the user's display, bus
// or configuration.
//
// Every start and every wait below waits for a state, bounded by a deadline; a deadline that
// passes throws std::runtime_error saying what was awaited, which fails the test. The
// session's processes share one process group, ended on destruction (also when a test fails)
// and killed with the test process if that dies.
//
//     XSession session;                                  // throws when a stage fails
//     BackgroundProgram app = session.Start(TANDRIX_EXE, {input}, userRoot);
//     const std::string window = session.WaitForWindow("Tandrix 1.4");
//     const AccessibleObject go = session.WaitForAccessible(app.pid(), "push button", "Go!");
//     session.Click(go.CenterX(), go.CenterY());
//     session.Key(window, "alt+F4");                     // the window manager closes it
//     app.WaitForExit(kSessionWait);
//     session.Screenshot(TANDRIX_BUILD_DIR "/xserver-main.png");
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/program_runner.h"

namespace tandrix::test {

// How long any one wait may take: generous, for a busy two-core machine running several
// sessions at once, where the first start of the server and the toolkit on a fresh system
// has been seen to take over 30 s. A wait ends as soon as its state is reached.
inline constexpr std::chrono::milliseconds kSessionWait{90000};

// Whether program is an executable in one of PATH's folders.
bool InPath(const std::string& program);

// The programs a session needs that this machine lacks, separated by blanks; empty when all
// are there. scripts/install-deps.sh installs them.
std::string MissingSessionTools();

// Calls ready until it answers true; throws, naming what, when timeout passes first.
void WaitUntil(const std::function<bool()>& ready, const std::string& what,
               std::chrono::milliseconds timeout = kSessionWait);

// One object of an application's accessibility tree, as a screen reader sees it.
struct AccessibleObject {
    int depth = 0;            // 0 for the application, 1 for its windows, and so on
    std::string role;         // the AT-SPI role name: "push button", "check box", "text", ...
    std::string name;         // the accessible name: a button's caption, a window's title
    std::string description;  // the tooltip, where the program gives one
    int x = 0;                // extents in screen pixels
    int y = 0;
    int width = 0;
    int height = 0;
    std::vector<std::string> states;      // "enabled", "focused", "checked", "showing", ...
    std::vector<std::string> actions;     // what DoAction accepts: "Press", "Toggle", ...
    std::vector<std::string> labelledBy;  // names of the objects that label it (a radio's group)

    bool Has(const std::string& state) const;
    int CenterX() const { return x + width / 2; }
    int CenterY() const { return y + height / 2; }
};

// One event that a screen reader hears, as the listener of ListenToAccessibility wrote it.
struct AccessibleEvent {
    std::string type;  // "object:text-changed:insert", "object:text-caret-moved", ...
    pid_t pid = 0;     // the process of the application that sent it
    std::string role;  // of its source; kept from the source's first event
    std::string name;
    int detail1 = 0;  // for a text change: where it starts, and how many characters
    int detail2 = 0;
    std::string data;  // the text inserted or deleted, a new name or value; else empty
};

class XSession {
  public:
    // Starts the X server, the buses and the window manager, each waited for in turn.
    explicit XSession(std::chrono::milliseconds timeout = kSessionWait);
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    const std::string& display() const { return display_; }  // ":N"
    const std::string& busAddress() const { return busAddress_; }
    // The session's own folder: configuration, sockets, the runtime folder and logs.
    const std::string& folder() const { return folder_.path(); }

    // The environment for a program in the session, as changes to this process's: the user
    // environment of user_environment.h under userRoot, DISPLAY, DBUS_SESSION_BUS_ADDRESS,
    // XDG_RUNTIME_DIR (the session's, mode 0700), Qt on X11 with its accessibility bridge on.
    std::vector<EnvChange> Environment(const std::string& userRoot) const;

    // Starts program in the session without waiting, its output kept in the session's
    // folder (BackgroundProgram::Output); extra changes apply after Environment(userRoot).
    BackgroundProgram Start(const std::string& program, const std::vector<std::string>& args,
                            const std::string& userRoot, const std::vector<EnvChange>& extra = {},
                            const std::string& currentFolder = "");

    // Runs a tool (xdotool, xprop, ...) in the session to its end, bounded by timeout.
    ProgramRun Run(const std::vector<std::string>& command,
                   std::chrono::milliseconds timeout = kSessionWait) const;

    // Waits until a window titled exactly title is mapped and framed by the window manager
    // (of the process pid, when given); answers its X window id.
    std::string WaitForWindow(const std::string& title, std::optional<pid_t> pid = std::nullopt,
                              std::chrono::milliseconds timeout = kSessionWait) const;
    // The ids of the mapped windows titled exactly title.
    std::vector<std::string> FindWindows(const std::string& title) const;
    // The window's current title.
    std::string Title(const std::string& window) const;

    // Makes the window the active one (through the window manager) and sends it keys in
    // xdotool's names ("Return", "alt+F4", "Tab"), or types text, as real key events.
    void Key(const std::string& window, const std::string& keys) const;
    void Type(const std::string& window, const std::string& text) const;
    // Moves the pointer to the screen position and clicks the left button there.
    void Click(int x, int y) const;

    // Writes a PNG of the whole screen to path.
    void Screenshot(const std::string& path) const;

    // The accessibility tree of the application whose process is pid, in depth-first order;
    // empty while that application has not joined the accessibility bus.
    std::vector<AccessibleObject> AccessibleTree(pid_t pid) const;
    // Waits until the application's tree holds an object of the role and name in all of the
    // states (by default: it shows on the screen); answers it.
    AccessibleObject WaitForAccessible(pid_t pid, const std::string& role, const std::string& name,
                                       const std::vector<std::string>& states = {"showing"},
                                       std::chrono::milliseconds timeout = kSessionWait) const;
    // Carries out the named action (such as "Press") of the first showing object of the role
    // and name, through the accessibility bus.
    void DoAction(pid_t pid, const std::string& role, const std::string& name,
                  const std::string& action) const;
    // Replaces the text of the first showing object of the role and name through its
    // editable-text interface, as a screen reader's user does.
    void SetText(pid_t pid, const std::string& role, const std::string& name,
                 const std::string& text) const;

    // Copies all the text of the first showing object of the role and name to the clipboard
    // ("copy"), or pastes the clipboard at its start ("paste"), through its editable-text
    // interface, as a screen reader's user does.
    void EditThroughClipboard(pid_t pid, const std::string& role, const std::string& name,
                              const std::string& action) const;
    // The text of the first showing object of the role and name, read through its text
    // interface.
    std::string ReadText(pid_t pid, const std::string& role, const std::string& name) const;

    // Starts a listener to every object event on the accessibility bus and waits until it
    // listens. A program started afterwards sends it everything from its start.
    BackgroundProgram ListenToAccessibility();
    // What the listener has heard so far from the process pid, in order.
    static std::vector<AccessibleEvent> Heard(const BackgroundProgram& listener, pid_t pid);

  private:
    std::vector<EnvChange> SessionEnvironment() const;
    BackgroundProgram StartMember(const std::string& name, const std::vector<std::string>& command,
                                  int passedFd = -1);
    ProgramRun Accessibility(const std::vector<std::string>& args) const;
    // The same, read again while the tree changes under the reader.
    ProgramRun SettledAccessibility(const std::vector<std::string>& args) const;

    TempFolder folder_;
    std::string runtimeDir_;
    std::string display_;
    std::string busAddress_;
    std::chrono::milliseconds timeout_;
    // Declared in start order; the X server leads the session's process group.
    BackgroundProgram server_;
    BackgroundProgram bus_;
    BackgroundProgram accessibilityBus_;
    BackgroundProgram windowManager_;
};

}  // namespace tandrix::test
