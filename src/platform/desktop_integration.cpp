#include "platform/desktop_integration.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/files.h"
#include "platform/link_trust.h"
#include "platform/replace_file.h"
#include "platform/user_folders.h"

extern char** environ;

namespace platform::desktop {

namespace {

constexpr KnownType kKnownTypes[] = {
    {".tdx", "application/x-tandrix", "TNDX1300", "Tandrix container",
     "org.tandrix.Tandrix.desktop"},
};

constexpr std::string_view kDefaultGroup = "[Default Applications]";

std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return content.str();
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

enum class Written { kUnchanged, kWritten, kFailed };

// Replaces the file's content through the replace helper, so that a reader never sees half a
// file and a failed write leaves the old one. A file that already holds the content is not
// touched. A symbolic link is followed, so the file it names is replaced, unless another
// account could have planted it (link_trust.h); a new file gets the default mode under the
// umask.
Written WriteIfChanged(const std::string& path, std::string_view content) {
    if (const std::optional<std::string> old = ReadWholeFile(path); old && *old == content) {
        return Written::kUnchanged;
    }
    if (FindRefusedLink(path.c_str()))
        return Written::kFailed;
    std::string target = path;
    if (char resolved[PATH_MAX]; realpath(path.c_str(), resolved) != nullptr)
        target = resolved;
    if (!user_folders::CreateFolders(FolderOf(target)))
        return Written::kFailed;
    const HANDLE file = CreateReplacementFile(target.c_str(), 0);
    if (file == INVALID_HANDLE_VALUE)
        return Written::kFailed;
    DWORD written = 0;
    if (WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written) == FALSE ||
        written != content.size()) {
        CloseHandle(file);
        return Written::kFailed;
    }
    return CommitReplacementFile(file) != FALSE ? Written::kWritten : Written::kFailed;
}

// Runs a helper program with its output discarded and waits for it; no shell is involved.
// A helper that is not installed is not an error.
void RunHelper(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return;
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

std::string XmlEscaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string MimePackage(const KnownType& type) {
    std::string xml;
    xml += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    xml += "  <mime-type type=\"" + XmlEscaped(type.mimeType) + "\">\n";
    xml += "    <comment>" + XmlEscaped(type.comment) + "</comment>\n";
    xml += "    <magic priority=\"50\">\n";
    xml += "      <match type=\"string\" offset=\"0\" value=\"" + XmlEscaped(type.magic) + "\"/>\n";
    xml += "    </magic>\n";
    // Globs match without regard to letter case unless told otherwise, so "*.TDX" matches.
    xml += "    <glob pattern=\"*" + XmlEscaped(type.extension) + "\"/>\n";
    xml += "  </mime-type>\n";
    xml += "</mime-info>\n";
    return xml;
}

std::string BaseName(std::string_view desktopId) {
    const std::string_view suffix = ".desktop";
    if (desktopId.size() > suffix.size() &&
        desktopId.substr(desktopId.size() - suffix.size()) == suffix) {
        desktopId.remove_suffix(suffix.size());
    }
    return std::string(desktopId);
}

std::string IconNameOfType(std::string_view mimeType) {
    std::string name(mimeType);
    for (char& c : name) {
        if (c == '/')
            c = '-';
    }
    return name;
}

std::string DesktopEntry(const KnownType& type, const std::string& exec) {
    std::string entry;
    entry += "[Desktop Entry]\n";
    entry += "Type=Application\n";
    entry += "Name=Tandrix\n";
    entry += "GenericName=XOR File Encrypter\n";
    entry += "Comment=Encrypts and decrypts files with a key file or a key string\n";
    entry += "Exec=" + exec + "\n";
    entry += "Icon=" + BaseName(type.desktopId) + "\n";
    entry += "Terminal=false\n";
    entry += "MimeType=" + std::string(type.mimeType) + ";\n";
    entry += "Categories=Utility;\n";
    // The class part of the main window's WM_CLASS, so that a taskbar ties the window to
    // this entry.
    entry += "StartupWMClass=Tandrix\n";
    return entry;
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

// Icon themes are looked up by the time their folder last changed; a new picture touches
// the theme's folder so that running programs look again, as the icon tools do.
bool InstallIcon(const std::string& source, const std::string& target,
                 const std::string& themeFolder) {
    const std::optional<std::string> picture = ReadWholeFile(source);
    if (!picture)
        return false;
    const Written written = WriteIfChanged(target, *picture);
    if (written == Written::kWritten)
        utimensat(AT_FDCWD, themeFolder.c_str(), nullptr, 0);
    return written != Written::kFailed;
}

}  // namespace

std::span<const KnownType> KnownTypes() {
    return kKnownTypes;
}

const KnownType* FindKnownType(std::string_view extension) {
    for (const KnownType& type : kKnownTypes) {
        if (extension.size() != type.extension.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < extension.size() && same; ++i) {
            char c = extension[i];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            same = c == type.extension[i];
        }
        if (same)
            return &type;
    }
    return nullptr;
}

namespace {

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

// xdg-open's own launcher, which it takes outside the large desktops, splits Exec at every
// blank whatever the quotes say and looks the first word up unquoted, so a program whose
// path needs quotes never starts from it. Such a program gets a link of a plain path in the
// user's data folder, and the entry starts the link; the program finds its folder through
// the link as it does through /usr/bin's. Empty when the link's own path needs quotes, or
// the link cannot be made: the entry then names the program itself.
std::string LauncherLink(const std::string& dataHome, std::string_view desktopId,
                         const std::string& program) {
    const std::string link = dataHome + "/" + BaseName(desktopId) + "/bin/tandrix";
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

}  // namespace

std::string DesktopExecValue(std::string_view commandText) {
    return ExecOfArguments(CommandArguments(commandText));
}

namespace {

// The lines of a text, without their line breaks; a last line without one counts too.
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string result;
    for (const std::string& line : lines) {
        result += line;
        result += '\n';
    }
    return result;
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// The key of a "key=value" line; empty for any other line.
std::string_view EntryKey(std::string_view line) {
    const std::size_t equals = line.find('=');
    return equals == std::string_view::npos ? std::string_view()
                                            : TrimBlanks(line.substr(0, equals));
}

// The lines with the first entry for mimeType in the [Default Applications] group replaced
// by entry and any later ones dropped; placed tells whether there was one, and groupEnd
// where a missing entry goes (after the group's last entry; 0 when there is no group).
std::vector<std::string> ReplaceDefaultEntry(const std::vector<std::string>& lines,
                                             std::string_view mimeType, const std::string& entry,
                                             bool* placed, std::size_t* groupEnd) {
    std::vector<std::string> out;
    bool inGroup = false;
    bool sawGroup = false;
    for (const std::string& line : lines) {
        const std::string_view text = TrimBlanks(line);
        if (!text.empty() && text.front() == '[') {
            inGroup = text == kDefaultGroup;
            if (inGroup && !sawGroup) {
                sawGroup = true;
                *groupEnd = out.size() + 1;
            }
            out.push_back(line);
            continue;
        }
        if (inGroup && EntryKey(line) == mimeType) {
            // The first entry for the type becomes ours; later ones would only contradict it.
            if (!*placed)
                out.push_back(entry);
            *placed = true;
            *groupEnd = out.size();
            continue;
        }
        out.push_back(line);
        if (inGroup && !text.empty())
            *groupEnd = out.size();
    }
    return out;
}

// The program an Exec value starts: its first argument, read back by the rules of a desktop
// entry's string values and then by the Exec rules. Empty when there is none.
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

std::string SetDefaultApplication(std::string_view mimeApps, std::string_view mimeType,
                                  std::string_view desktopId) {
    const std::string entry = std::string(mimeType) + "=" + std::string(desktopId);
    bool placed = false;
    std::size_t groupEnd = 0;
    std::vector<std::string> out =
        ReplaceDefaultEntry(SplitLines(mimeApps), mimeType, entry, &placed, &groupEnd);
    if (!placed) {
        if (groupEnd != 0) {
            out.insert(out.begin() + static_cast<std::ptrdiff_t>(groupEnd), entry);
        } else {
            if (!out.empty() && !TrimBlanks(out.back()).empty())
                out.emplace_back();
            out.emplace_back(kDefaultGroup);
            out.push_back(entry);
        }
    }
    return JoinLines(out);
}

bool ParseIconText(std::string_view iconText, std::string* programFile, int* resourceId) {
    const std::size_t comma = iconText.rfind(',');
    if (comma == std::string_view::npos || comma == 0 || comma + 1 >= iconText.size()) {
        return false;
    }
    int index = 0;
    for (char c : iconText.substr(comma + 1)) {
        if (c < '0' || c > '9' || index > 1000)
            return false;
        index = index * 10 + (c - '0');
    }
    *programFile = std::string(iconText.substr(0, comma));
    *resourceId = 500 + index;
    return true;
}

namespace {

// The sizes the icons come in: the picture's folder in the hicolor theme and the suffix of
// its file name beside the program ("500.svg", "500.png", "500-48.png").
struct IconSizeName {
    IconSize size;
    const char* themeFolder;
    const char* fileSuffix;
};
constexpr IconSizeName kIconSizes[] = {
    {IconSize::kScalable, "scalable", ".svg"},
    {IconSize::k256, "256x256", ".png"},
    {IconSize::k48, "48x48", "-48.png"},
};

const IconSizeName& NameOf(IconSize size) {
    for (const IconSizeName& name : kIconSizes) {
        if (name.size == size)
            return name;
    }
    return kIconSizes[0];
}

std::string Extension(IconSize size) {
    return size == IconSize::kScalable ? ".svg" : ".png";
}

// The context and name an icon resource has in the hicolor theme, where the package installs
// it: the program's icon under the desktop entry's name, the container type's under the MIME
// type's. Empty for a resource the package does not install.
std::string HicolorPicture(int resourceId, IconSize size) {
    const KnownType& type = kKnownTypes[0];
    switch (resourceId) {
        case 500:
            return "apps/" + BaseName(type.desktopId) + Extension(size);
        case 502:
            return "mimetypes/" + IconNameOfType(type.mimeType) + Extension(size);
        default:
            return {};
    }
}

std::string HicolorSizeFolder(const std::string& dataHome, IconSize size) {
    return dataHome + "/icons/hicolor/" + NameOf(size).themeFolder + "/";
}

// Every size of an icon resource found for the program, into the user's theme under the
// picture's name there.
void InstallIconSizes(const std::string& programFile, int resourceId, const std::string& dataHome) {
    for (const IconSizeName& name : kIconSizes) {
        const std::string picture = HicolorPicture(resourceId, name.size);
        const std::string source = FindIconFile(programFile, resourceId, name.size);
        if (picture.empty() || source.empty())
            continue;
        InstallIcon(source, HicolorSizeFolder(dataHome, name.size) + picture,
                    dataHome + "/icons/hicolor");
    }
}

}  // namespace

std::string FindIconFile(std::string_view programFile, int resourceId, IconSize size) {
    const std::string folder = FolderOf(std::string(programFile));
    const std::string name = std::to_string(resourceId) + NameOf(size).fileSuffix;
    // Beside the program, in the source tree of a build folder (build/src/tandrix), or in the
    // theme of the prefix the package installs the program under (<prefix>/lib/tandrix).
    std::vector<std::string> candidates = {folder + "/icons/" + name,
                                           folder + "/../../packaging/icons/" + name};
    if (const std::string picture = HicolorPicture(resourceId, size); !picture.empty())
        candidates.push_back(HicolorSizeFolder(folder + "/../../share", size) + picture);
    for (const std::string& candidate : candidates) {
        if (access(candidate.c_str(), R_OK) == 0)
            return candidate;
    }
    return {};
}

void ApplyFileAssociation(const KnownType& type, const FileAssociation& association) {
    if (association.className.empty())
        return;
    const std::string dataHome = user_folders::DataHome();
    if (dataHome.empty())
        return;

    const std::string mimeFolder = dataHome + "/mime";
    const std::string package = mimeFolder + "/packages/" + BaseName(type.desktopId) + ".xml";
    const Written packageWritten = WriteIfChanged(package, MimePackage(type));
    if (packageWritten == Written::kWritten ||
        (packageWritten == Written::kUnchanged &&
         access((mimeFolder + "/mime.cache").c_str(), F_OK) != 0)) {
        RunHelper({"update-mime-database", mimeFolder});
    }

    const std::vector<std::string> arguments = CommandArguments(association.command);
    if (!ExecOfArguments(arguments).empty()) {
        const std::string applications = dataHome + "/applications";
        const std::string entryPath = applications + "/" + std::string(type.desktopId);
        // The installed package's entry already runs this program: an entry of the user's
        // under the same ID would hide it, so the user gets none, and loses one of another
        // copy. The package brings the program's icon as well.
        const bool systemEntry = SystemEntryRuns(type.desktopId, arguments.front());
        bool entryReady = true;
        bool entryChanged = false;
        if (systemEntry) {
            LauncherLink(dataHome, type.desktopId, "");
            if (unlink(entryPath.c_str()) == 0)
                entryChanged = true;
            else if (errno != ENOENT)
                entryReady = false;
        } else {
            std::vector<std::string> started = arguments;
            if (std::string link = LauncherLink(dataHome, type.desktopId, arguments.front());
                !link.empty()) {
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
        if (!systemEntry)
            InstallIconSizes(arguments.front(), 500, dataHome);
        if (entryReady && !association.userApplication.empty()) {
            const std::string configHome = user_folders::ConfigHome();
            if (!configHome.empty()) {
                const std::string listPath = configHome + "/mimeapps.list";
                // A list that exists but cannot be read is left alone rather than replaced.
                const std::optional<std::string> old = ReadWholeFile(listPath);
                if (old || access(listPath.c_str(), F_OK) != 0) {
                    WriteIfChanged(listPath, SetDefaultApplication(old.value_or(""), type.mimeType,
                                                                   type.desktopId));
                }
            }
        }
    }

    std::string iconProgram;
    int iconId = 0;
    if (ParseIconText(association.iconText, &iconProgram, &iconId))
        InstallIconSizes(iconProgram, iconId, dataHome);
}

}  // namespace platform::desktop
