/*
 * Brings up a private desktop from real processes and drives it with command-line tools. The
 * constructor starts the X server, the session bus, the accessibility bus and the window manager
 * in that order and waits for each, as later ones need the display number and bus address that the
 * first two report. Those values then go into the environment of each program run in the session.
 * Windows, input and pictures go through xdotool, xprop and import; the accessibility tree and
 * events come from a Python script as tab-separated lines that are parsed here. A driving call
 * that fails throws with the tool's output.
 */
#include "support/x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/user_environment.h"
#include "support/waiting.h"

namespace tandrix::test {

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr const char* kAccessibilityLauncher = "/usr/libexec/at-spi-bus-launcher";
// Never started from here, as the launcher brings it up; it is named so that a machine without it
// is reported.
constexpr const char* kAccessibilityRegistry = "/usr/libexec/at-spi2-registryd";
// Debian's own interpreter: its python3-gi is what reads the accessibility bus, and a python3
// found first in PATH (a virtual environment, pyenv) does not have it.
constexpr const char* kPython = "/usr/bin/python3";

std::string TreeScript() {
    // Found beside this source file, so the source tree must still be in place when the tests run.
    return (std::filesystem::path(__FILE__).parent_path() / "atspi_tree.py").string();
}

// Dividing by 1000.0 keeps the fraction: 2500 ms reads "2.5 s" and 10000 ms reads "10 s".
std::string Seconds(milliseconds timeout) {
    std::ostringstream text;
    text << timeout.count() / 1000.0 << " s";
    return text.str();
}

// Reads one line that a session member writes on a pipe (its display number, its bus
// address), waiting at most until the deadline; throws when the member ends first.
std::string ReadLine(int fd, const std::string& what, milliseconds timeout) {
    // One deadline covers the whole line, so a program that writes a few bytes at a time cannot
    // stretch the wait.
    const auto deadline = Clock::now() + timeout;
    std::string line;
    while (line.find('\n') == std::string::npos) {
        // Rounded down to whole milliseconds, so a last fraction counts as expired. The check
        // below also keeps a negative value from poll, which would wait without end.
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            throw std::runtime_error("timed out after " + Seconds(timeout) + " waiting for " +
                                     what);
        pollfd p = {fd, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        // Nothing to read yet, or poll failed: the deadline check at the top of the loop ends the
        // wait.
        if (ready <= 0)
            continue;
        char buffer[256];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // A read of 0 bytes means that no write end is open any more. That works only if the
        // caller has closed its own copy first.
        if (got <= 0)
            throw std::runtime_error("no " + what + ": the program ended without it");
        line.append(buffer, static_cast<std::size_t>(got));
    }
    // Whatever was read after the first line break is dropped.
    line.resize(line.find('\n'));
    return line;
}

// A pipe whose read end this process keeps; the write end is passed to one child.
struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int fds[2];
        // Close-on-exec keeps both ends out of other programs started meanwhile. A write end left
        // open in one of them would hide the end of file that ReadLine relies on.
        if (pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        read = fds[0];
        write = fds[1];
    }
    ~Pipe() {
        CloseWrite();
        close(read);
    }
    void CloseWrite() {
        if (write >= 0)
            close(write);
        // Marks the end as closed, so the destructor's call does nothing after an earlier one.
        // Closing the same number again could hit a descriptor opened since.
        write = -1;
    }
};

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// A session bus like the user's, but listening in the session's folder only.
std::string BusConfiguration(const std::string& folder) {
    // With unix:dir= the daemon picks the socket's name inside folder itself, so the address is
    // known only once the daemon has printed it.
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>unix:dir=" +
           folder +
           "</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <standard_session_servicedirs/>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
}

// Openbox as a plain desktop has it: new windows take the focus, Alt+F4 closes the active
// window (the close request every X program receives from its window manager), a click
// focuses and raises a window and still reaches it, one desktop. No binding may take plain
// clicks in the "Frame" context: that context includes the window's own area.
constexpr const char* kWindowManagerConfiguration = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy><center>yes</center></placement>
  <theme><name>Clearlooks</name><titleLayout>NLIMC</titleLayout></theme>
  <desktops><number>1</number></desktops>
  <keyboard>
    <keybind key="A-F4"><action name="Close"/></keybind>
  </keyboard>
  <mouse>
    <context name="Titlebar">
      <mousebind button="Left" action="Drag"><action name="Move"/></mousebind>
    </context>
    <context name="Close">
      <mousebind button="Left" action="Click"><action name="Close"/></mousebind>
    </context>
    <context name="Client">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
  </mouse>
</openbox_config>
)";

// Makes a pattern that matches the whole title literally: "a.txt (1)" becomes "^a\.txt \(1\)$".
std::string RegexFor(const std::string& text) {
    std::string pattern = "^";
    for (char c : text) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos)
            pattern += '\\';
        pattern += c;
    }
    return pattern + "$";
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    // getline gives no part after a final separator, so the empty one is added here: "a,,b," gives
    // "a", "", "b", "", while empty text gives no parts. The parsers below count fields and need
    // an empty last field to be kept.
    if (!text.empty() && text.back() == separator)
        parts.emplace_back();
    return parts;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::string& line : Split(text, '\n')) {
        // Drops blank lines, and with them the empty part that Split adds after a final line
        // break.
        if (!line.empty())
            lines.push_back(std::move(line));
    }
    return lines;
}

// The words are joined with blanks and not quoted, so the text is for reading and not for pasting
// into a shell.
std::string Describe(const std::vector<std::string>& command, const ProgramRun& run) {
    std::string text;
    for (const std::string& word : command) text += (text.empty() ? "" : " ") + word;
    return text + " answered " + std::to_string(run.status) + ": " + run.err + run.out;
}

}  // namespace

bool InPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        // Empty entries, which a shell takes as the current folder, are skipped. With PATH unset
        // nothing is found.
        if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

std::string MissingSessionTools() {
    // Worked out on the first call and kept for the life of the process, as the Python check below
    // starts a program.
    static const std::string missing = [] {
        std::string names;
        for (const char* tool :
             {"Xvfb", "openbox", "xdotool", "xprop", "import", "dbus-daemon", "gdbus"}) {
            if (!InPath(tool))
                names += std::string(names.empty() ? "" : " ") + tool;
        }
        for (const char* program : {kAccessibilityLauncher, kAccessibilityRegistry}) {
            if (access(program, X_OK) != 0)
                names += std::string(names.empty() ? "" : " ") + program;
        }
        // The interpreter alone is not enough, so the import is tried in a real run. The access
        // check comes first because RunProgram throws when a program cannot be started.
        const bool atspi =
            access(kPython, X_OK) == 0 &&
            RunProgram(kPython, {"-c", "import gi; gi.require_version('Atspi', '2.0')"}).status ==
                0;
        if (!atspi)
            names += std::string(names.empty() ? "" : " ") + "python3-gi with Atspi 2.0";
        return names;
    }();
    return missing;
}

// ready is called at least once and may throw to end the wait early, as the checks for a program
// that died do. The time is looked at only between calls, so a slow condition can overrun timeout.
void WaitUntil(const std::function<bool()>& ready, const std::string& what, milliseconds timeout) {
    // The conditions here ask other programs (xdotool, the accessibility tree), so less often.
    if (!WaitFor(ready, timeout, milliseconds(25)))
        throw std::runtime_error("timed out after " + Seconds(timeout) + " waiting for " + what);
}

bool AccessibleObject::Has(const std::string& state) const {
    return std::find(states.begin(), states.end(), state) != states.end();
}

// When a step throws, the destructor does not run, but the programs already stored in members are
// still killed as those members are destroyed.
XSession::XSession(milliseconds timeout)
    : folder_("xsession"), runtimeDir_(folder_.Path("run")), timeout_(timeout) {
    std::filesystem::create_directories(runtimeDir_);
    // The XDG rules want the runtime folder open to its owner alone, and the mode
    // create_directories gives depends on the umask.
    chmod(runtimeDir_.c_str(), 0700);
    // The X server picks a free display number and writes it on the descriptor it is given.
    {
        Pipe answer;
        // Started first, so it leads the process group that later members join. Descriptor 3 is
        // where passedFd arrives in the child. With -noreset the server does not reset itself when
        // its last client leaves, which short xdotool and xprop runs could otherwise bring about.
        server_ = StartMember("xvfb",
                              {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24",
                               "-nolisten", "tcp", "-noreset"},
                              answer.write);
        // Must come before the read: while this copy is open, a server that dies gives no end of
        // file and ReadLine would wait out the whole timeout.
        answer.CloseWrite();
        // Appended rather than ":" + ReadLine(...), which GCC 12 warns about in Release
        // (-Wrestrict, a false positive).
        display_ = ":";
        // The server writes the bare number, so an answer of 99 makes ":99".
        display_ += ReadLine(answer.read, "the X server's display number", timeout_);
    }
    {
        const std::string config = folder_.Path("bus.conf");
        WriteText(config, BusConfiguration(folder_.path()));
        Pipe answer;
        // --nofork keeps the daemon in the process started here, so its pid and process group stay
        // the ones the session knows.
        bus_ = StartMember(
            "bus", {"dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=3"},
            answer.write);
        answer.CloseWrite();
        busAddress_ = ReadLine(answer.read, "the session bus's address", timeout_);
    }
    accessibilityBus_ =
        StartMember("accessibility", {kAccessibilityLauncher, "--launch-immediately", "--a11y=1"});
    WaitUntil(
        [this] {
            // Asked first, so that a launcher that died ends the wait with its own output and not
            // with a bare timeout.
            if (!accessibilityBus_.Running())
                throw std::runtime_error("the accessibility bus launcher ended: " +
                                         accessibilityBus_.Output());
            // A failed call has no address on stdout and is tried again. A reply holding "unix:"
            // shows that the launcher answers on the session bus and has a bus to offer.
            return Run({"gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
                        "/org/a11y/bus", "--method", "org.a11y.Bus.GetAddress"},
                       timeout_)
                       .out.find("unix:") != std::string::npos;
        },
        "the accessibility bus", timeout_);
    {
        const std::string config = folder_.Path("openbox-rc.xml");
        WriteText(config, kWindowManagerConfiguration);
        windowManager_ =
            StartMember("window-manager", {"openbox", "--config-file", config, "--sm-disable"});
    }
    WaitUntil(
        [this] {
            // Checked first for the same reason as with the launcher above.
            if (!windowManager_.Running())
                throw std::runtime_error("the window manager ended: " + windowManager_.Output());
            // A window manager sets this root property once it has taken charge. Until then xprop
            // prints no window id. Activating windows and reading their frames depend on it.
            return Run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, timeout_)
                       .out.find("window id #") != std::string::npos;
        },
        "the window manager", timeout_);
}

// Programs from Start and ListenToAccessibility lead groups of their own and belong to the caller,
// so they are not stopped here, though they lose their display and bus.
XSession::~XSession() {
    // The whole group at once: the window manager and the buses go with the X server, and
    // so do the accessibility bus and registry that the launcher started.
    server_.Stop(milliseconds(2000));
}

// Also makes the home folder under userRoot, through UserEnvironmentIn.
std::vector<EnvChange> XSession::Environment(const std::string& userRoot) const {
    std::vector<EnvChange> env = UserEnvironmentIn(userRoot);
    env.emplace_back("XDG_RUNTIME_DIR", runtimeDir_);
    // Left out while still unknown: the constructor starts the X server before there is a display,
    // and the bus before there is an address.
    if (!display_.empty())
        env.emplace_back("DISPLAY", display_);
    if (!busAddress_.empty())
        env.emplace_back("DBUS_SESSION_BUS_ADDRESS", busAddress_);
    // Qt programs must use X11 here, whatever platform the tester's desktop prefers, and show
    // their accessibility tree without waiting for a screen reader to ask for it.
    env.emplace_back("QT_QPA_PLATFORM", "xcb");
    env.emplace_back("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    env.emplace_back("QT_ACCESSIBILITY", "1");
    // These would point a program at the tester's own desktop or buses, or switch the
    // accessibility bridge off.
    for (const char* name : {"AT_SPI_BUS_ADDRESS", "NO_AT_BRIDGE", "XAUTHORITY", "SESSION_MANAGER",
                             "DBUS_STARTER_ADDRESS"})
        env.emplace_back(name, std::nullopt);
    return env;
}

// The session's members, the tools and the listener share this one user; a program from Start gets
// the userRoot its caller names.
std::vector<EnvChange> XSession::SessionEnvironment() const {
    return Environment(folder_.Path("user"));
}

BackgroundProgram XSession::StartMember(const std::string& name,
                                        const std::vector<std::string>& command, int passedFd) {
    BackgroundOptions options;
    options.outputFile = folder_.Path(name + ".log");
    options.passedFd = passedFd;
    // The server itself gets 0 and so leads a new group, whose id is its pid. Later members join
    // that group, which lets the destructor end them together.
    options.group = server_.pid() > 0 ? server_.pid() : 0;
    options.folder = folder_.path();
    // command must hold at least the program's name.
    return StartBackground(command.front(), {command.begin() + 1, command.end()},
                           SessionEnvironment(), options);
}

BackgroundProgram XSession::Start(const std::string& program, const std::vector<std::string>& args,
                                  const std::string& userRoot, const std::vector<EnvChange>& extra,
                                  const std::string& currentFolder) {
    std::vector<EnvChange> env = Environment(userRoot);
    env.insert(env.end(), extra.begin(), extra.end());
    // Shared by all sessions in the process and never reset, so each program has a log of its own
    // (program-0.log, program-1.log) that stays readable through Output after another one starts.
    // Atomic, so threads do not draw the same number.
    static std::atomic<unsigned> started{0};
    BackgroundOptions options;
    options.outputFile = folder_.Path("program-" + std::to_string(started.fetch_add(1)) + ".log");
    options.folder = currentFolder;
    return StartBackground(program, args, env, options);
}

// A command that fails or runs past timeout does not throw here: the status tells, and it is -1
// after a kill at the deadline. Polling callers look only at the output and ask again.
ProgramRun XSession::Run(const std::vector<std::string>& command, milliseconds timeout) const {
    return RunProgramFor(command.front(), {command.begin() + 1, command.end()},
                         SessionEnvironment(), timeout, folder_.path());
}

std::vector<std::string> XSession::FindWindows(const std::string& title) const {
    const ProgramRun run =
        Run({"xdotool", "search", "--onlyvisible", "--name", RegexFor(title)}, timeout_);
    std::vector<std::string> windows;
    for (const std::string& id : Lines(run.out)) {
        // xdotool matches names without regard to case, so the title is read again and compared
        // exactly. A window that closed in between gives no title and drops out.
        if (Title(id) == title)
            windows.push_back(id);
    }
    return windows;
}

std::string XSession::WaitForWindow(const std::string& title, std::optional<pid_t> pid,
                                    milliseconds timeout) const {
    std::string found;
    WaitUntil(
        [&] {
            // The first window that passes both checks wins; one that fails is looked at again in
            // the next round.
            for (const std::string& id : FindWindows(title)) {
                if (pid) {
                    const ProgramRun owner = Run({"xdotool", "getwindowpid", id}, timeout_);
                    // Tells apart programs that show the same title. xdotool prints the pid and a
                    // line break, so pid 1234 must answer "1234\n"; a window without a pid does
                    // not match.
                    if (owner.out != std::to_string(*pid) + "\n")
                        continue;
                }
                // The window manager sets the frame's extents once it has framed the window.
                const ProgramRun frame = Run({"xprop", "-id", id, "_NET_FRAME_EXTENTS"}, timeout_);
                // xprop prints "_NET_FRAME_EXTENTS(CARDINAL) = ..." when the property is set and a
                // line without " = " when it is not.
                if (frame.out.find(" = ") != std::string::npos) {
                    found = id;
                    return true;
                }
            }
            return false;
        },
        "a window titled \"" + title + "\"", timeout);
    return found;
}

std::string XSession::Title(const std::string& window) const {
    std::string title = Run({"xdotool", "getwindowname", window}, timeout_).out;
    // Takes off only the line break that xdotool adds, so blanks at the end of the title stay. A
    // failed call gives an empty title.
    if (!title.empty() && title.back() == '\n')
        title.pop_back();
    return title;
}

void XSession::Key(const std::string& window, const std::string& keys) const {
    // One xdotool run does both steps: --sync holds the key back until the window is active, as
    // the key goes to whatever has the focus. keys is in xdotool's form, such as "ctrl+a".
    const std::vector<std::string> command = {"xdotool", "windowactivate",   "--sync", window,
                                              "key",     "--clearmodifiers", keys};
    const ProgramRun run = Run(command, timeout_);
    if (run.status != 0)
        throw std::runtime_error(Describe(command, run));
}

void XSession::Type(const std::string& window, const std::string& text) const {
    // text comes last because type takes the words after its options as text. The delay is 20 ms a
    // character, so 100 characters need about 2 s of timeout_.
    const std::vector<std::string> command = {"xdotool", "windowactivate",   "--sync",  window,
                                              "type",    "--clearmodifiers", "--delay", "20",
                                              text};
    const ProgramRun run = Run(command, timeout_);
    if (run.status != 0)
        throw std::runtime_error(Describe(command, run));
}

// The point is in screen pixels, x from 0 to 1279 and y from 0 to 799 on the screen set up in the
// constructor. No window is activated first, so whatever is on top at that point gets the click.
void XSession::Click(int x, int y) const {
    const std::vector<std::string> command = {
        "xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"};
    const ProgramRun run = Run(command, timeout_);
    if (run.status != 0)
        throw std::runtime_error(Describe(command, run));
}

void XSession::Screenshot(const std::string& path) const {
    // The PNG: prefix sets the format whatever ending path has, and the root window is the whole
    // screen.
    const std::vector<std::string> command = {"import", "-window", "root", "PNG:" + path};
    const ProgramRun run = Run(command, timeout_);
    if (run.status != 0)
        throw std::runtime_error(Describe(command, run));
}

ProgramRun XSession::Accessibility(const std::vector<std::string>& args) const {
    std::vector<std::string> command = {kPython, TreeScript()};
    command.insert(command.end(), args.begin(), args.end());
    return Run(command, timeout_);
}

ProgramRun XSession::SettledAccessibility(const std::vector<std::string>& args) const {
    // A window that opens or closes while the tree is read takes objects away mid-read; the
    // read is repeated, a bounded number of times, as a screen reader reads again.
    constexpr int kTreeChanged = 6;
    constexpr int kAttempts = 20;
    ProgramRun run = Accessibility(args);
    // attempt counts the runs already made, so 20 is the total with the first. Other statuses end
    // the loop at once, and a tree still changing after the last run comes back with status 6.
    // Commands that act on the program pass through here too, so the script may answer 6 only when
    // it has not acted yet.
    for (int attempt = 1; run.status == kTreeChanged && attempt < kAttempts; ++attempt)
        run = Accessibility(args);
    return run;
}

// The list is flat and in the script's order; depth carries the nesting.
std::vector<AccessibleObject> XSession::AccessibleTree(pid_t pid) const {
    const std::vector<std::string> args = {"tree", std::to_string(pid)};
    const ProgramRun run = SettledAccessibility(args);
    if (run.status != 0)
        throw std::runtime_error(Describe(args, run));
    std::vector<AccessibleObject> tree;
    for (const std::string& line : Lines(run.out)) {
        const std::vector<std::string> f = Split(line, '\t');
        // An object without labels ends its line with a tab, and Split still counts the empty
        // field, so the number stays 11.
        if (f.size() != 11)
            throw std::runtime_error("unreadable accessibility line: " + line);
        AccessibleObject o;
        // stoi throws std::invalid_argument for text that is no number, which a handler for
        // runtime_error does not catch.
        o.depth = std::stoi(f[0]);
        o.role = f[1];
        o.name = f[2];
        o.description = f[3];
        o.x = std::stoi(f[4]);
        o.y = std::stoi(f[5]);
        o.width = std::stoi(f[6]);
        o.height = std::stoi(f[7]);
        // The last three fields are comma-separated lists: "focusable,focused" gives two states
        // and an empty field gives none.
        for (std::string& s : Split(f[8], ',')) {
            if (!s.empty())
                o.states.push_back(std::move(s));
        }
        for (std::string& a : Split(f[9], ',')) {
            if (!a.empty())
                o.actions.push_back(std::move(a));
        }
        for (std::string& l : Split(f[10], ',')) {
            if (!l.empty())
                o.labelledBy.push_back(std::move(l));
        }
        tree.push_back(std::move(o));
    }
    return tree;
}

AccessibleObject XSession::WaitForAccessible(pid_t pid, const std::string& role,
                                             const std::string& name,
                                             const std::vector<std::string>& states,
                                             milliseconds timeout) const {
    AccessibleObject found;
    WaitUntil(
        [&] {
            // Each round reads the whole tree again, and the states must hold together in one
            // reading. Further states do no harm, and an empty list accepts any. An error from
            // AccessibleTree is not retried but ends the wait.
            for (AccessibleObject& o : AccessibleTree(pid)) {
                if (o.role == role && o.name == name &&
                    std::all_of(states.begin(), states.end(),
                                [&o](const std::string& state) { return o.Has(state); })) {
                    found = std::move(o);
                    return true;
                }
            }
            return false;
        },
        "a " + role + " named \"" + name + "\" in the accessibility tree", timeout);
    return found;
}

void XSession::SetText(pid_t pid, const std::string& role, const std::string& name,
                       const std::string& text) const {
    const std::vector<std::string> args = {"text", std::to_string(pid), role, name, text};
    const ProgramRun run = SettledAccessibility(args);
    if (run.status != 0)
        throw std::runtime_error(Describe({"text", std::to_string(pid), role, name}, run));
}

void XSession::EditThroughClipboard(pid_t pid, const std::string& role, const std::string& name,
                                    const std::string& action) const {
    // action is handed to the script unchecked; a status other than 0 is thrown with what the
    // script wrote.
    const std::vector<std::string> args = {"edit", std::to_string(pid), role, name, action};
    const ProgramRun run = SettledAccessibility(args);
    if (run.status != 0)
        throw std::runtime_error(Describe(args, run));
}

std::string XSession::ReadText(pid_t pid, const std::string& role, const std::string& name) const {
    const std::vector<std::string> args = {"read", std::to_string(pid), role, name};
    const ProgramRun run = SettledAccessibility(args);
    if (run.status != 0)
        throw std::runtime_error(Describe(args, run));
    // Answered as the script printed it, with no line break taken off, unlike Title.
    return run.out;
}

BackgroundProgram XSession::ListenToAccessibility() {
    BackgroundOptions options;
    options.outputFile = folder_.Path("accessibility-events.log");
    // Errors get a file of their own, so a warning from Python cannot land before READY or in the
    // middle of an event line.
    options.errorFile = folder_.Path("accessibility-events.err");
    BackgroundProgram listener =
        StartBackground(kPython, {TreeScript(), "listen"}, SessionEnvironment(), options);
    WaitUntil(
        [&] {
            if (!listener.Running())
                throw std::runtime_error("the accessibility listener ended: " + listener.Output());
            // True only when the output starts with READY. Returning after that means the listener
            // was ready before the caller does what it wants to hear about.
            return listener.Output().rfind("READY\n", 0) == 0;
        },
        "the accessibility listener", timeout_);
    return listener;
}

// Reads the whole log on each call and answers the events from the start, so a caller that wants
// only new ones must remember how many it had.
std::vector<AccessibleEvent> XSession::Heard(const BackgroundProgram& listener, pid_t pid) {
    std::vector<AccessibleEvent> events;
    // Before the first line break rfind answers npos, and npos + 1 wraps to 0, so nothing is
    // parsed.
    const std::string output = listener.Output();
    // A line still being written has no line break yet; it is read next time.
    for (const std::string& line : Lines(output.substr(0, output.rfind('\n') + 1))) {
        const std::vector<std::string> f = Split(line, '\t');
        // Skips the READY line and other programs' events. The pid is compared as whole text, so
        // 12 does not match 123. An event with empty data still has 8 fields, as its line ends
        // with a tab.
        if (f.size() != 8 || f[0] != "EVENT" || f[2] != std::to_string(pid))
            continue;
        AccessibleEvent e;
        e.type = f[1];
        e.pid = pid;
        e.role = f[3];
        e.name = f[4];
        e.detail1 = std::stoi(f[5]);
        e.detail2 = std::stoi(f[6]);
        e.data = f[7];
        events.push_back(std::move(e));
    }
    return events;
}

void XSession::DoAction(pid_t pid, const std::string& role, const std::string& name,
                        const std::string& action) const {
    // The script gets pid, role and name to pick the object, so unlike Key and Type this needs no
    // window id and activates no window.
    const std::vector<std::string> args = {"do", std::to_string(pid), role, name, action};
    const ProgramRun run = SettledAccessibility(args);
    if (run.status != 0)
        throw std::runtime_error(Describe(args, run));
}

}  // namespace tandrix::test
