// The file helpers of the desktop integration: whole-file reads, replacing writes, the helper
// programs and the line texts of its files.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/desktop_integration_internal.h"
#include "platform/files.h"
#include "platform/link_trust.h"
#include "platform/replace_file.h"
#include "platform/user_folders.h"

extern char** environ;

namespace platform::desktop {

std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream content;
    // An empty file sets the fail bit on content, not on in, so it comes back as an empty string
    // rather than as nullopt.
    content << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return content.str();
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Compares first, so an unchanged file keeps its timestamp and callers can skip refreshing caches
// when the result is kUnchanged.
Written WriteIfChanged(const std::string& path, std::string_view content) {
    if (const std::optional<std::string> old = ReadWholeFile(path); old && *old == content) {
        return Written::kUnchanged;
    }
    // Checked on the path as given, because the path realpath returns below no longer contains
    // links.
    if (FindRefusedLink(path.c_str()))
        return Written::kFailed;
    // Writing to the resolved path replaces the file a link points to and leaves the link in
    // place. For a file that does not exist yet realpath fails, and the path is used as given.
    std::string target = path;
    if (char resolved[PATH_MAX]; realpath(path.c_str(), resolved) != nullptr)
        target = resolved;
    if (!user_folders::CreateFolders(FolderOf(target)))
        return Written::kFailed;
    const HANDLE file = CreateReplacementFile(target.c_str(), 0);
    if (file == INVALID_HANDLE_VALUE)
        return Written::kFailed;
    DWORD written = 0;
    // A short write counts as a failure too; the handle is then closed without the commit, so
    // partial content is never committed.
    if (WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written) == FALSE ||
        written != content.size()) {
        CloseHandle(file);
        return Written::kFailed;
    }
    return CommitReplacementFile(file) != FALSE ? Written::kWritten : Written::kFailed;
}

// Looks the program up in PATH and waits for it to end. Its exit status is dropped, so callers
// cannot tell whether it worked. The list must hold at least the program name.
void RunHelper(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    // The pointers borrow from arguments, which stays alive through the spawn; the list must end
    // in a null pointer.
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return;
    // With all three standard streams on /dev/null, the helper cannot read the program's input or
    // mix its messages into the output.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return;
    int status = 0;
    // A signal can interrupt the wait; retrying makes sure the child is reaped and does not stay a
    // zombie.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

std::string BaseName(std::string_view desktopId) {
    const std::string_view suffix = ".desktop";
    // Strictly longer, so a bare ".desktop" is returned whole instead of becoming empty.
    if (desktopId.size() > suffix.size() &&
        desktopId.substr(desktopId.size() - suffix.size()) == suffix) {
        desktopId.remove_suffix(suffix.size());
    }
    return std::string(desktopId);
}

// A final newline adds no empty line, but blank lines inside are kept: "a\n\nb\n" gives "a", ""
// and "b". Empty text gives no lines.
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

// Returns a view into the caller's text, which must outlive it. A carriage return is cut only at
// the end, where CRLF files leave one after SplitLines.
std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace platform::desktop
