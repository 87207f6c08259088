// The program's desktop entry in the user's applications folder: the Exec value made from
// the association's command, the launcher link for a program whose path needs quotes, and
// the package's own entry, which serves instead when it runs the same program.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/desktop_integration_internal.h"
#include "platform/user_folders.h"

namespace platform::desktop {

namespace {

std::string DesktopEntry(const KnownType& type, const std::string& exec) {
    std::string entry;
    entry += "[Desktop Entry]\n";
    entry += "Type=Application\n";
    entry += "Name=" + std::string(type.programName) + "\n";
    entry += "GenericName=" + std::string(type.genericName) + "\n";
    entry += "Comment=" + std::string(type.programComment) + "\n";
    entry += "Exec=" + exec + "\n";
    entry += "Icon=" + BaseName(type.desktopId) + "\n";
    entry += "Terminal=false\n";
    entry += "MimeType=" + std::string(type.mimeType) + ";\n";
    entry += "Categories=Utility;\n";
    entry += "Keywords=" + std::string(type.keywords) + "\n";
    // The class part of the main window's WM_CLASS, so that a taskbar ties the window to
    // this entry.
    entry += "StartupWMClass=" + std::string(type.windowClass) + "\n";
    return entry;
}

bool NeedsQuotes(std::string_view argument) {
    if (argument.empty())
        return true;
    constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    return argument.find_first_of(kReserved) != std::string_view::npos;
}

// One argument written by the Exec rules, then by the rules of a desktop entry's string
// values (which read a backslash as the start of an escape).
std::string ExecArgument(std::string_view argument) {
    std::string quoted;
    const bool quote = NeedsQuotes(argument);
    if (quote)
        quoted += '"';
    for (char c : argument) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\'))
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    if (quote)
        quoted += '"';
    std::string value;
    for (char c : quoted) {
        switch (c) {
            case '\\':
                value += "\\\\";
                break;
            case '\n':
                value += "\\n";
                break;
            case '\t':
                value += "\\t";
                break;
            case '\r':
                value += "\\r";
                break;
            default:
                value += c;
        }
    }
    return value;
}

// xdg-open's own launcher, which it takes outside the large desktops, splits Exec at every
// blank whatever the quotes say and looks the first word up unquoted, so a program whose
// path needs quotes never starts from it. Such a program gets a link of a plain path in the
// user's data folder, and the entry starts the link; the program finds its folder through
// the link as it does through /usr/bin's. Empty when the link's own path needs quotes, or
// the link cannot be made: the entry then names the program itself.
std::string LauncherLink(const std::string& dataHome, const KnownType& type,
                         const std::string& program) {
    const std::string link =
        dataHome + "/" + BaseName(type.desktopId) + "/bin/" + std::string(type.launcherName);
    if (program.empty() || program.front() != '/' || !NeedsQuotes(program) || NeedsQuotes(link)) {
        unlink(link.c_str());
        return {};
    }
    char current[PATH_MAX];
    const ssize_t length = readlink(link.c_str(), current, sizeof current);
    if (length > 0 && std::string_view(current, static_cast<std::size_t>(length)) == program)
        return link;
    if (!user_folders::CreateFolders(FolderOf(link)))
        return {};
    // Made under another name and renamed over the old link, so the link is never missing.
    const std::string fresh = link + ".new";
    unlink(fresh.c_str());
    if (symlink(program.c_str(), fresh.c_str()) != 0)
        return {};
    if (rename(fresh.c_str(), link.c_str()) != 0) {
        unlink(fresh.c_str());
        return {};
    }
    return link;
}

std::string ResolvedPath(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

// Whether the system's desktop entry of this ID, the one the desktop would take after the
// user's own, starts the given program file (links resolved). The package installs it.
bool SystemEntryRuns(std::string_view desktopId, const std::string& programFile) {
    const std::string program = ResolvedPath(programFile);
    if (program.empty())
        return false;
    for (const std::string& folder : user_folders::DataDirs()) {
        const std::optional<std::string> entry =
            ReadWholeFile(folder + "/applications/" + std::string(desktopId));
        if (!entry)
            continue;
        for (const std::string& line : SplitLines(*entry)) {
            if (line.rfind("Exec=", 0) == 0) {
                const std::string exec = ExecProgram(std::string_view(line).substr(5));
                return !exec.empty() && exec.front() == '/' && ResolvedPath(exec) == program;
            }
        }
        return false;
    }
    return false;
}

}  // namespace

std::string ExecProgram(std::string_view exec) {
    std::string value;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        if (exec[i] != '\\' || i + 1 == exec.size()) {
            value += exec[i];
            continue;
        }
        const char c = exec[++i];
        value += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    }
    std::string program;
    std::size_t i = 0;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    const bool quoted = i < value.size() && value[i] == '"';
    for (i += quoted ? 1 : 0; i < value.size(); ++i) {
        const char c = value[i];
        if (quoted && c == '"')
            break;
        if (!quoted && (c == ' ' || c == '\t'))
            break;
        if (quoted && c == '\\' && i + 1 < value.size())
            program += value[++i];
        else if (c == '%' && i + 1 < value.size() && value[i + 1] == '%')
            program += value[++i];
        else
            program += c;
    }
    return program;
}

// The command text's arguments: separated by blanks, a double quote opening and closing a
// stretch in which blanks are part of the argument. None when a quote is not closed.
std::vector<std::string> CommandArguments(std::string_view command) {
    std::vector<std::string> arguments;
    std::size_t i = 0;
    while (i < command.size()) {
        while (i < command.size() && (command[i] == ' ' || command[i] == '\t')) ++i;
        if (i >= command.size())
            break;
        std::string argument;
        bool quoted = false;
        while (i < command.size() && (quoted || (command[i] != ' ' && command[i] != '\t'))) {
            if (command[i] == '"')
                quoted = !quoted;
            else
                argument += command[i];
            ++i;
        }
        // A quote left open means the text cannot be split as it was meant.
        if (quoted)
            return {};
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

std::string ExecOfArguments(const std::vector<std::string>& arguments) {
    if (arguments.empty() || arguments.front().empty() || arguments.front() == "%1")
        return {};
    std::string exec;
    for (const std::string& argument : arguments) {
        if (!exec.empty())
            exec += ' ';
        // "%1" is the file the shell opens; %f hands it over as one local path.
        exec += argument == "%1" ? std::string("%f") : ExecArgument(argument);
    }
    return exec;
}

std::string DesktopExecValue(std::string_view commandText) {
    return ExecOfArguments(CommandArguments(commandText));
}

EntryInstalled InstallDesktopEntry(const KnownType& type, const std::vector<std::string>& arguments,
                                   const std::string& dataHome) {
    const std::string applications = dataHome + "/applications";
    const std::string entryPath = applications + "/" + std::string(type.desktopId);
    // The installed package's entry already runs this program: an entry of the user's
    // under the same ID would hide it, so the user gets none, and loses one of another
    // copy. The package brings the program's icon as well.
    const bool systemEntry = SystemEntryRuns(type.desktopId, arguments.front());
    bool entryReady = true;
    bool entryChanged = false;
    if (systemEntry) {
        LauncherLink(dataHome, type, "");
        if (unlink(entryPath.c_str()) == 0)
            entryChanged = true;
        else if (errno != ENOENT)
            entryReady = false;
    } else {
        std::vector<std::string> started = arguments;
        if (std::string link = LauncherLink(dataHome, type, arguments.front()); !link.empty()) {
            started.front() = std::move(link);
        }
        const Written written =
            WriteIfChanged(entryPath, DesktopEntry(type, ExecOfArguments(started)));
        entryReady = written != Written::kFailed;
        entryChanged = written == Written::kWritten;
    }
    // "Open With" lists are read from the folder's cache, as update-desktop-database
    // leaves it.
    if (entryChanged ||
        (!systemEntry && access((applications + "/mimeinfo.cache").c_str(), F_OK) != 0))
        RunHelper({"update-desktop-database", applications});
    return {entryReady, systemEntry};
}

}  // namespace platform::desktop
