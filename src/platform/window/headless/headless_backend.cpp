// The headless backend: no screen. Its modal loop waits for tasks (the driver's input among
// them), its file and folder dialogs take the answers the driver queued, and ShellExecuteA
// is only recorded.
#include <sys/stat.h>

#include <deque>
#include <mutex>

#include "platform/window/headless/headless_state.h"
#include "platform/window/window_model.h"

namespace platform::headless {

// The one state that the driver and the backend share. It is made on first use, and C++ makes that
// initialisation thread-safe, so either side may call first. Callers lock its mutex themselves.
DriverState& State() {
    // Never destroyed: detached threads may still call in while the program exits.
    static DriverState* const state = new DriverState;
    return *state;
}

namespace {

using window::Window;

// A missing or unreadable path answers false. stat follows symbolic links, so a link to a regular
// file counts as a file.
bool IsFile(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}
bool IsFolder(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Runs on the window thread while tests call the driver from another, so the methods that touch
// DriverState lock it.
class HeadlessBackend final : public window::Backend {
  public:
    // A missing display is simulated through window::SetNoDisplay, not here.
    bool Available() override { return true; }

    // A size of zero or less counts as 8 points. Adding 4 before dividing by 8 rounds to the
    // nearest unit: a reference unit of 6 at 10 points gives (60 + 4) / 8 = 8, where 7.5 would be
    // cut to 7.
    void BaseUnits(const DialogTemplate& t, int* x, int* y) override {
        // The reference font at 8 points; other sizes in proportion.
        const int points = t.fontPoints > 0 ? t.fontPoints : 8;
        *x = (window::kReferenceBaseX * points + 4) / 8;
        *y = (window::kReferenceBaseY * points + 4) / 8;
    }

    // The view calls are empty because the model holds all that the driver reads.
    void CreateView(Window*) override {}
    void ShowView(Window*) override {}
    void DestroyView(Window*) override {}
    void Changed(Window*, window::Aspect) override {}

    // Returns when the dialog has ended or a quit is pending. A task may open another dialog,
    // whose loop then runs nested inside RunReadyTasks.
    void RunModalLoop(Window* dialog) override {
        while (!dialog->ended && !window::QuitPending()) {
            window::RunReadyTasks();
            // Tested again before waiting: the tasks just run may have ended the dialog, and the
            // wait could then last until some unrelated task arrives.
            if (dialog->ended || window::QuitPending())
                break;
            window::WaitForTasks();
        }
    }

    void Wake() override { window::WakeWaiters(); }

    // Answers false for a cancelled or refused dialog and leaves chosen and filterIndex untouched
    // then.
    bool RunFileDialog(const window::FileDialogRequest& request, std::string* chosen,
                       DWORD* filterIndex) override {
        DriverState& s = State();
        std::lock_guard lock(s.mutex);
        FileDialogSeen seen;
        seen.owner = request.owner != nullptr ? request.owner->handle : nullptr;
        seen.title = request.title;
        seen.startPath = request.startPath;
        seen.filterNames = request.filterNames;
        seen.filterPatterns = request.filterPatterns;
        seen.filterIndex = request.filterIndex;
        seen.flags = request.flags;
        // Recorded before an answer is looked for, so cancelled and refused dialogs are seen too.
        s.fileDialogsSeen.push_back(seen);
        if (s.fileAnswers.empty())
            return false;
        FileAnswer answer = s.fileAnswers.front();
        // Taken off the queue before it is checked, so a refused answer is used up and does not
        // reach the next dialog.
        s.fileAnswers.pop_front();
        if (answer.cancel)
            return false;
        DWORD index = answer.filterIndex != 0 ? answer.filterIndex : request.filterIndex;
        // Filter pairs count from 1: with two pairs, 1 and 2 are valid and 3 is refused.
        if (index > request.filterPatterns.size())
            return false;
        // An index of 0 means no pair is chosen, so no pattern applies; the test also keeps index
        // - 1 from wrapping.
        if (index >= 1) {
            const std::string& path = answer.path;
            // Patterns apply to the file name alone: "/tmp/a.txt" is matched as "a.txt", and a
            // path without a slash is matched whole.
            const std::size_t slash = path.find_last_of('/');
            const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
            if (!window::MatchesPatterns(name, request.filterPatterns[index - 1]))
                return false;
        }
        if ((request.flags & OFN_FILEMUSTEXIST) && !IsFile(answer.path))
            return false;
        *chosen = answer.path;
        *filterIndex = index;
        return true;
    }

    // Follows the same order as RunFileDialog: record, take the answer, then check it.
    bool RunFolderDialog(const window::FolderDialogRequest& request, std::string* chosen) override {
        DriverState& s = State();
        std::lock_guard lock(s.mutex);
        FolderDialogSeen seen;
        seen.owner = request.owner != nullptr ? request.owner->handle : nullptr;
        seen.title = request.title;
        seen.startPath = request.startPath;
        seen.flags = request.flags;
        s.folderDialogsSeen.push_back(seen);
        if (s.folderAnswers.empty())
            return false;
        FolderAnswer answer = s.folderAnswers.front();
        s.folderAnswers.pop_front();
        if (answer.cancel)
            return false;
        // Only this flag demands an existing folder; without it any queued path is accepted.
        if ((request.flags & BIF_RETURNONLYFSDIRS) && !IsFolder(answer.path))
            return false;
        *chosen = answer.path;
        return true;
    }

    bool ShellOpen(const std::string& target) override {
        DriverState& s = State();
        std::lock_guard lock(s.mutex);
        // Recorded even when the open is set to fail, so a test can see what was attempted.
        s.shellOpened.push_back(target);
        return !s.shellOpensFail;
    }
};

// Linked into an executable, the headless backend draws its windows.
struct Registration {
    // Runs while the program's static objects are set up, so no code has to name this backend to
    // select it.
    Registration() {
        // Never destroyed: detached threads may still call it while the program exits.
        window::RegisterBackend(new HeadlessBackend);
    }
} g_registration;

}  // namespace
}  // namespace platform::headless
