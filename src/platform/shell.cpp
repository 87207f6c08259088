// Shell services on the Linux desktop: xdg-open for ShellExecuteA, and the open-file and
// folder dialogs of the window backend.
#include "platform/shell.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "platform/drives.h"
#include "platform/window/window_model.h"

// Turns shell calls into work for the window backend or the desktop opener. An address or an
// existing file goes to the backend, or straight to a spawned xdg-open when there is no backend;
// the two dialogs need a backend and run through RunOnWindowThread while the calling thread keeps
// the results. A folder choice comes back as an item that SHGetPathFromIDListA turns into a path
// and CoTaskMemFree releases. A path too long for the caller's buffer is kept per thread, to be
// fetched with ChosenPathTooLong before the next dialog or conversion call clears it.
extern char** environ;

namespace platform {

// What SHBrowseForFolderA hands out.
struct ItemIdList {
    std::string path;
};

namespace {

// ShellExecute callers read a value above 32 as success, so 42 means started while the two below
// mean failure.
constexpr std::uintptr_t kStarted = 42;
constexpr std::uintptr_t kFileNotFound = 2;
constexpr std::uintptr_t kNoAssociation = SE_ERR_NOASSOC;

std::mutex g_itemsMutex;
// The items handed out and not yet freed, guarded by g_itemsMutex. A caller's pointer is looked up
// here before it is dereferenced or deleted.
std::set<ItemIdList*> g_items;

HINSTANCE ShellAnswer(std::uintptr_t value) {
    return reinterpret_cast<HINSTANCE>(value);
}

// "mailto:...", "https://...": a scheme of two or more letters and a colon. One letter and a
// colon is a drive path.
bool IsAddress(const std::string& text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon < 2)
        return false;
    // A slash ends the test, so "/tmp/a:b" stays a file path although its colon comes late enough.
    for (std::size_t i = 0; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return std::isalpha(static_cast<unsigned char>(text[0])) != 0;
}

// Counts open dialogs rather than setting a flag, so nested ones add up. Every +1 needs its -1, or
// the owner stays disabled.
void Disable(window::Window* owner, int change) {
    if (owner == nullptr)
        return;
    owner->modalChildren += change;
    if (window::Backend* backend = window::CurrentBackend()) {
        backend->Changed(owner, window::Aspect::Enabled);
    }
}

}  // namespace

// xdg-open ends at once, with a failure, when no program for the file is installed; once it
// has started one it often runs as long as that program does. An opener still running after
// this long has started its program.
constexpr auto kOpenerVerdict = std::chrono::seconds(3);

// Gives the opener three seconds to fail: exit code 0 or still running counts as started, another
// exit code or death by a signal does not. The target is passed as one argument without a shell,
// so spaces and quotes in it need no escaping.
bool window::SpawnDesktopOpener(const std::string& target) {
    std::string program = "xdg-open";
    std::string argument = target;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0)
        return false;
    struct Outcome {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        int status = 0;
    };
    // Shared with the thread, which may still write the outcome long after this function has timed
    // out and returned.
    const auto outcome = std::make_shared<Outcome>();
    // A thread reaps the opener whenever it ends, so it leaves no zombie.
    std::thread([pid, outcome] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        {
            std::lock_guard lock(outcome->mutex);
            outcome->done = true;
            outcome->status = status;
        }
        outcome->ended.notify_all();
    }).detach();
    std::unique_lock lock(outcome->mutex);
    // The predicate catches an opener that ended before the wait began, and ignores spurious
    // wakeups.
    if (!outcome->ended.wait_for(lock, kOpenerVerdict, [&outcome] { return outcome->done; }))
        return true;
    return WIFEXITED(outcome->status) && WEXITSTATUS(outcome->status) == 0;
}

// Only an empty verb or "open" is accepted; the parameters, the folder and the show mode are
// ignored.
HINSTANCE ShellExecuteA(HWND, const char* verb, const char* file, const char*, const char*, int) {
    if (verb != nullptr && *verb != '\0' && std::strcmp(verb, "open") != 0) {
        return ShellAnswer(kNoAssociation);
    }
    if (file == nullptr || *file == '\0')
        return ShellAnswer(kFileNotFound);
    std::string target = file;
    if (!IsAddress(target)) {
        target = ResolvePath(file);
        // Checked here so that a missing file gets its own answer, distinct from an opener that
        // fails.
        struct stat info;
        if (stat(target.c_str(), &info) != 0)
            return ShellAnswer(kFileNotFound);
    }
    window::Backend* backend = window::CurrentBackend();
    const bool started =
        backend != nullptr ? backend->ShellOpen(target) : window::SpawnDesktopOpener(target);
    return ShellAnswer(started ? kStarted : kNoAssociation);
}

namespace {

// Per thread, as the original keeps its extended error.
thread_local DWORD t_dialogError = 0;
thread_local std::string t_tooLong;

}  // namespace

// Lets a caller tell a refused long path (FNERR_BUFFERTOOSMALL) from a cancelled dialog, which
// leaves 0.
DWORD CommDlgExtendedError() {
    return t_dialogError;
}

std::string ChosenPathTooLong() {
    return t_tooLong;
}

BOOL GetOpenFileNameA(OPENFILENAMEA* request) {
    t_dialogError = 0;
    t_tooLong.clear();
    if (request == nullptr || request->lpstrFile == nullptr || request->nMaxFile == 0) {
        return FALSE;
    }
    window::FileDialogRequest dialog;
    dialog.title = request->lpstrTitle != nullptr ? request->lpstrTitle : "Open";
    // The caller's start path may fill the buffer without a terminator, and the next line reads it
    // as a string.
    request->lpstrFile[request->nMaxFile - 1] = '\0';
    dialog.startPath = request->lpstrFile;
    if (dialog.startPath.empty() && request->lpstrInitialDir != nullptr) {
        dialog.startPath = request->lpstrInitialDir;
    }
    if (!dialog.startPath.empty())
        dialog.startPath = ResolvePath(dialog.startPath.c_str());
    window::ParseFilter(request->lpstrFilter, &dialog.filterNames, &dialog.filterPatterns);
    const DWORD pairs = static_cast<DWORD>(dialog.filterNames.size());
    // Filter indexes count from 1: with three pairs, 0 becomes 1 and 9 becomes 3. Without pairs
    // the clamp would have its bounds reversed, hence the separate 0.
    dialog.filterIndex = pairs == 0 ? 0 : std::clamp<DWORD>(request->nFilterIndex, 1, pairs);
    dialog.flags = request->Flags;

    BOOL ok = FALSE;
    // Carried out of the lambda because the error state is per thread and the lambda may run on
    // another one; it is stored after the call, on the caller's thread.
    std::string tooLong;
    window::RunOnWindowThread(request->hwndOwner, [&] {
        window::Backend* backend = window::CurrentBackend();
        if (backend == nullptr || !WindowSystemAvailable())
            return;
        dialog.owner = window::DialogOf(request->hwndOwner);
        std::string chosen;
        DWORD filterIndex = dialog.filterIndex;
        Disable(dialog.owner, +1);
        const bool picked = backend->RunFileDialog(dialog, &chosen, &filterIndex);
        Disable(dialog.owner, -1);
        // A path that does not fit is refused rather than cut: a cut path names another file.
        if (picked && chosen.size() + 1 > request->nMaxFile)
            tooLong = chosen;
        // The terminator counts: a buffer of 260 takes at most 259 characters. On refusal the
        // request's output fields stay unfilled.
        if (!picked || chosen.empty() || chosen.size() + 1 > request->nMaxFile)
            return;
        request->nFilterIndex = filterIndex;
        std::memcpy(request->lpstrFile, chosen.c_str(), chosen.size() + 1);
        const std::size_t slash = chosen.find_last_of('/');
        const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
        const std::size_t dot = chosen.find_last_of('.');
        // For "/home/a/b.txt" the name starts at 8 and the extension at 10. In "/a.d/file" the dot
        // lies before the name, so the extension offset is 0.
        request->nFileOffset = static_cast<WORD>(nameStart);
        request->nFileExtension =
            static_cast<WORD>(dot != std::string::npos && dot >= nameStart ? dot + 1 : 0);
        if (request->lpstrFileTitle != nullptr && request->nMaxFileTitle > 0) {
            const std::string name = chosen.substr(nameStart);
            // Unlike the path, the title is cut to fit; lpstrFile still holds the whole name.
            const std::size_t n = std::min<std::size_t>(name.size(), request->nMaxFileTitle - 1);
            std::memcpy(request->lpstrFileTitle, name.data(), n);
            request->lpstrFileTitle[n] = '\0';
        }
        ok = TRUE;
    });
    if (!tooLong.empty()) {
        t_dialogError = FNERR_BUFFERTOOSMALL;
        t_tooLong = tooLong;
    }
    return ok;
}

// Null means cancelled, no usable window system or a null request. Otherwise the caller owns the
// item and releases it with CoTaskMemFree.
PIDLIST_ABSOLUTE SHBrowseForFolderA(BROWSEINFOA* request) {
    if (request == nullptr)
        return nullptr;
    window::FolderDialogRequest dialog;
    dialog.title = request->lpszTitle != nullptr ? request->lpszTitle : "";
    dialog.flags = request->ulFlags;
    if (request->pszStartFolder != nullptr && *request->pszStartFolder != '\0')
        dialog.startPath = ResolvePath(request->pszStartFolder);
    std::string chosen;
    bool picked = false;
    window::RunOnWindowThread(request->hwndOwner, [&] {
        window::Backend* backend = window::CurrentBackend();
        if (backend == nullptr || !WindowSystemAvailable())
            return;
        dialog.owner = window::DialogOf(request->hwndOwner);
        Disable(dialog.owner, +1);
        picked = backend->RunFolderDialog(dialog, &chosen);
        Disable(dialog.owner, -1);
    });
    if (!picked || chosen.empty())
        return nullptr;
    if (request->pszDisplayName != nullptr) {
        // Trailing slashes go first, so "/srv/data/" shows as "data"; the root stays "/".
        std::string name = chosen;
        while (name.size() > 1 && name.back() == '/') name.pop_back();
        const std::size_t slash = name.find_last_of('/');
        if (slash != std::string::npos && name.size() > 1)
            name = name.substr(slash + 1);
        // The display buffer carries no size, so the caller must provide at least 260 bytes.
        const std::size_t n = std::min<std::size_t>(name.size(), 259);
        std::memcpy(request->pszDisplayName, name.data(), n);
        request->pszDisplayName[n] = '\0';
    }
    auto* item = new ItemIdList{chosen};
    std::lock_guard lock(g_itemsMutex);
    g_items.insert(item);
    return item;
}

// The buffer must hold kShellPathBuffer bytes; it is left as an empty string on failure. The
// length is tested here, not when the folder is chosen.
BOOL SHGetPathFromIDListA(PIDLIST_ABSOLUTE item, char* path) {
    t_tooLong.clear();
    if (path == nullptr)
        return FALSE;
    path[0] = '\0';
    // Held until the copy is done, so CoTaskMemFree on another thread cannot delete the item
    // meanwhile.
    std::lock_guard lock(g_itemsMutex);
    if (item == nullptr || g_items.count(item) == 0)
        return FALSE;
    if (item->path.size() + 1 > kShellPathBuffer) {
        t_tooLong = item->path;
        return FALSE;
    }
    std::memcpy(path, item->path.c_str(), item->path.size() + 1);
    return TRUE;
}

void CoTaskMemFree(void* block) {
    auto* item = static_cast<ItemIdList*>(block);
    std::lock_guard lock(g_itemsMutex);
    // Erasing decides who deletes: null, an unknown pointer or a second free finds no entry and
    // does nothing.
    if (g_items.erase(item) != 0)
        delete item;
}

}  // namespace platform
