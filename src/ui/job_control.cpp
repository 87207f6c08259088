#include "ui/job_control.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "core/host_path.h"
#include "core/key_source.h"
#include "core/product_version.h"
#include "core/text_rules.h"
#include "engine/completion_report.h"
#include "engine/container.h"
#include "engine/job.h"
#include "engine/job_messages.h"
#include "keys/key_file.h"
#include "keys/key_use_record.h"
#include "platform/link_trust.h"
#include "platform/process.h"
#include "platform/secret_memory.h"
#include "platform/unique_handle.h"
#include "system/desktop_path.h"
#include "ui/app_state.h"
#include "ui/control_ids.h"
#include "ui/file_dialogs.h"
#include "ui/input_presenter.h"
#include "ui/key_file_presenter.h"
#include "ui/key_use_presenter.h"
#include "ui/main_window.h"
#include "ui/notice_texts.h"
#include "ui/notices.h"
#include "ui/prompt_box.h"

namespace tandrix {

namespace {

// Edit controls hold at most this many characters.
constexpr int kControlTextLimit = 32768;

// Window thread only.
std::string heldInput;
bool inputHeld = false;
// Set while the thread hashes the input for the key-use check before the job; the thread
// writes keyCheck, read once it has finished.
bool checkingKey = false;
KeyUseLookup keyLookup;
KeyUseCheck keyCheck;

std::string ControlText(platform::HWND window, int controlId) {
    std::string text(kControlTextLimit + 1, '\0');
    platform::GetDlgItemTextA(window, controlId, text.data(), kControlTextLimit + 1);
    text.resize(std::strlen(text.c_str()));
    return text;
}

// A cut path names another file or folder, so a job is refused one that does not fit.
bool FitsPath(std::string_view path, platform::HWND window) {
    if (path.size() <= PathText::kCapacity)
        return true;
    ShowPathTooLong(path, window);
    return false;
}

// The job's title goes to the main window from the job's thread, as the job names its output.
void ShowJobTitle(const char* title) {
    platform::SetWindowTextA(App().mainWindow.load(), title);
}

platform::DWORD JobThread(void*) {
    RunJob(App(), App(), ShowJobTitle);
    SetJobThreadRunning(false);
    return 0;
}

// Hashes the input for the key-use check, its progress on the job's bar, and runs the job
// straight after unless the key sealed another file: that is asked on the window thread. The
// hash stops short of a full bar, as the job does: a full bar is the job's end.
platform::DWORD KeyCheckThread(void*) {
    keyCheck = JudgeKeyUse(keyLookup, App().inputPath.c_str(), [](std::int32_t percent) {
        App().jobProgress.store(100 + std::min(percent, 99));
    });
    if (!IsKeyReuse(keyCheck))
        RunJob(App(), App(), ShowJobTitle);
    SetJobThreadRunning(false);
    return 0;
}

// The window out of its running state: the bar gives way to the help button, the controls
// follow the state, the bar starts empty again.
void LeaveRunningState(platform::HWND window) {
    ShowControl(window, ProgressBar, platform::SW_HIDE);
    ShowControl(window, HelpButton, platform::SW_SHOW);
    SetJobActive(false);
    UpdateControls(window);
    App().jobProgress = 0;
    platform::SendMessageA(platform::GetDlgItem(window, ProgressBar), platform::PBM_SETPOS, 0, 0);
}

void ReturnToIdle(platform::HWND window) {
    AppState& app = App();
    platform::SetWindowTextA(window, kProductTitle);
    platform::SetDlgItemTextA(window, InputPathEdit, "None Selected");
    platform::SetDlgItemTextA(window, KeyFileEdit, "");
    platform::SetDlgItemInt(window, KeyBytesEdit, 0, platform::FALSE);
    char desktop[kPathText] = {};
    GetDesktopPath(desktop);
    platform::SetDlgItemTextA(window, OutputDirEdit, desktop);
    app.keyReady = 0;
    LeaveRunningState(window);
}

// The key the controls name: the key ring selection's file, the key file field or the key
// string field.
KeySource ChosenKeySource(platform::HWND window) {
    const AppState& app = App();
    if (app.keySource == kKeySourceDrive)
        return KeySource::RingEntry(app.keySpec.View());
    if (app.keySource == kKeySourceFile) {
        // Not cut: the job must open the very file that was measured.
        return KeySource::File(HostPath(ControlText(window, KeyFileEdit)));
    }
    return KeySource::String(
        std::string_view(ControlText(window, KeyStringEdit)).substr(0, kKeyStringLimit));
}

// The paths and the key from the controls into the state; false when a path does not fit.
bool TakeJobFields(platform::HWND window) {
    AppState& app = App();
    // Drive paths become host paths here, once: the output name is joined to the folder as
    // one literal name.
    const std::string input = HostPath(ControlText(window, InputPathEdit));
    const std::string output = HostPath(ControlText(window, OutputDirEdit));
    if (!FitsPath(input, window) || !FitsPath(output, window))
        return false;
    app.inputPath.Assign(input);
    app.outputDir.Assign(output);

    app.saveKeyName = 0;
    if (app.keySource == kKeySourceFile &&
        platform::IsDlgButtonChecked(window, SaveKeyNameCheck) == platform::BST_CHECKED) {
        app.saveKeyName = 1;
    }
    UseKeySource(app, app, ChosenKeySource(window));
    return true;
}

// A container of 4 GiB or more could never be opened again: sealing an input into one is
// refused before any question is asked and before anything is written.
bool SealFits(platform::HWND window) {
    const AppState& app = App();
    if (app.encrypting != 1 || app.containerMode != 1 || SealedInputFits(App(), App()))
        return true;
    ShowNotice(kSealTooLargeText, true, window);
    return false;
}

// The output's whole path, as the output folder and name stand now.
PathText OutputTarget(const AppState& app) {
    PathText target = app.outputDir;
    EnsureTrailingBackslash(target);
    target.Append(app.outputName.View());
    return target;
}

// What screen readers add to a box about the output: the file it concerns, which the box's
// own text does not name.
std::string AboutOutput(const AppState& app) {
    return "Output file: " + std::string(OutputTarget(app).View());
}

// The questions before a job starts: whether to overwrite an existing output, and whether to
// seal a container without a key path too long for it. An answer that stops the job sets
// abortRequested.
void AskBeforeStart(platform::HWND window) {
    AppState& app = App();
    const PathText target = OutputTarget(app);
    if (const std::optional<platform::RefusedLink> link =
            platform::FindRefusedLink(target.c_str())) {
        ShowNotice(RefusedLinkNotice(*link).ForHere(), true, window);
        app.abortRequested = 1;
        return;
    }
    // A symbolic link whose file is missing is a name in use too: the job would make its file.
    if (FileExists(target.c_str()) == 1 || OutputNameTaken(std::string(target.View()))) {
        if (ShowPrompt(kOutputExistsText, "Overwrite file with new one?", "Abort XOR", false,
                       window, AboutOutput(app).c_str()) == 2) {
            app.abortRequested = 1;
        }
    }

    // Asked only of a job that would start, after the overwrite question, before anything of
    // the job is set.
    if (app.abortRequested == 0 && app.keyReady == 1 && app.saveKeyName != 0 &&
        app.encrypting == 1 && app.containerMode == 1 && !KeyNameFits(app.keySpec.View())) {
        if (ShowPrompt(kKeyNameTooLongText, "Seal without it", "Cancel", true, window) == 2) {
            app.abortRequested = 1;
        } else {
            app.saveKeyName = 0;
        }
    }
}

// Starts the thread that works for the job (the key-use check's hashing, or the job) and the
// timer that watches it.
void StartJobThread(platform::HWND window, platform::DWORD (*work)(void*)) {
    AppState& app = App();
    app.jobResult = 0;
    SetJobThreadRunning(true);
    const platform::UniqueHandle thread(platform::CreateThread(work, nullptr, nullptr));
    if (!thread) {
        // Without a thread there is no job; the timer reports it as lacking resources.
        checkingKey = false;
        SetJobThreadRunning(false);
        app.jobElapsed = 0;
        app.jobResult = kJobNoMemory;
        app.jobProgress = 200;
    }
    platform::SetTimer(window, kJobTimer, kJobTimerPeriod, nullptr);
}

// The window turned to a running job: its controls off, the progress bar on. work is what
// runs first: the job, or the key-use check's hashing.
void LaunchJob(platform::HWND window, platform::DWORD (*work)(void*)) {
    AppState& app = App();
    app.description.Assign(
        std::string_view(ControlText(window, DescriptionEdit)).substr(0, kDescriptionLimit));
    LimitKeyLength(window);

    SetJobActive(true);
    // UpdateControls turns off what needs a loaded input or a ready key (the analyse button
    // needs only the key), so both are cleared while it runs and the window's controls go off
    // for the job. keyReady is set again before the job's thread starts, since the thread
    // captures its settings from the state and a key-file job without keyReady has no key;
    // inputLoaded stays 0 until the return to idle.
    app.keyReady = 0;
    app.inputLoaded = 0;
    UpdateControls(window);
    app.keyReady = 1;

    ShowControl(window, HelpButton, platform::SW_HIDE);
    ShowControl(window, ProgressBar, platform::SW_SHOW);
    // The keyboard waits where Enter does no harm: the input field stays enabled during the
    // job, and Enter there presses the go button, which is off. About would open the about
    // box over the report, and Close would abandon the job.
    platform::SetFocus(platform::GetDlgItem(window, InputPathEdit));
    StartJobThread(window, work);
}

// Back to the loaded input and key after the key-use question was cancelled: nothing written.
void ReturnToLoaded(platform::HWND window) {
    AppState& app = App();
    app.inputLoaded = 1;
    app.keyReady = 1;
    LeaveRunningState(window);
}

// The job once the key-use check's hashing has finished: started, or cancelled at the
// question.
void GoOnAfterKeyCheck(platform::HWND window) {
    checkingKey = false;
    platform::SecureZeroMemory(&keyLookup.secrets, sizeof keyLookup.secrets);
    if (MaySealWithKey(keyCheck, window)) {
        App().jobProgress = 100;
        StartJobThread(window, JobThread);
        return;
    }
    ReturnToLoaded(window);
    if (inputHeld) {
        const std::string path = heldInput;
        heldInput.clear();
        inputHeld = false;
        LoadInput(path.c_str(), window);
    }
}

}  // namespace

void HoldInputForLater(platform::HWND window, const std::string& path) {
    heldInput = path;
    inputHeld = true;
    platform::SetDlgItemTextA(window, InputPathEdit, path.c_str());
}

void ResetJobControl() {
    checkingKey = false;
    SetJobActive(false);
    heldInput.clear();
    inputHeld = false;
}

void StartJob(platform::HWND window) {
    // The running job still reads the fields the steps below write.
    if (JobActive())
        return;
    if (!TakeJobFields(window) || !SealFits(window))
        return;
    AppState& app = App();
    platform::SetWindowTextA(app.mainWindow.load(), MakeOutputName(App()).c_str());
    AskBeforeStart(window);
    const bool go =
        app.abortRequested == 0 && (app.keyReady == 1 || app.keySource == kKeySourceString);
    app.abortRequested = 0;
    if (!go)
        return;
    // Last, for the job the user has agreed to: whether its key file sealed another file. Only
    // a key used before needs the input hashed, off the window thread like a job.
    keyLookup = app.keyReady == 1 ? LookUpKeyUse(app) : KeyUseLookup();
    ShowKeyUseNotice(keyLookup.check, window);
    checkingKey = keyLookup.NeedsInputHash();
    LaunchJob(window, checkingKey ? KeyCheckThread : JobThread);
}

void OnJobTimer(platform::HWND window, platform::UINT_PTR timerId) {
    if (timerId != kJobTimer || !JobActive())
        return;
    AppState& app = App();
    const auto progress = static_cast<std::uint32_t>(app.jobProgress.load());
    if (progress > 99) {
        platform::SendMessageA(platform::GetDlgItem(window, ProgressBar), platform::PBM_SETPOS,
                               progress - 100, 0);
    }
    // The job counts as ended once its thread has finished, not when its result turns
    // non-zero: a failed job still closes its files after that, and a next job must not
    // start beside it.
    if (JobThreadRunning())
        return;
    platform::KillTimer(window, kJobTimer);
    const bool asking = checkingKey && IsKeyReuse(keyCheck);
    checkingKey = false;
    if (asking) {
        GoOnAfterKeyCheck(window);
        return;
    }

    const std::string report = LastJobReport(App());
    bool quitting = false;
    if (ShowPrompt(report.c_str(), "OK", "Quit Tandrix", false, window,
                   AboutOutput(App()).c_str()) == 2) {
        platform::EndDialog(window, 0);
        quitting = true;
    }
    ReturnToIdle(window);

    if (inputHeld) {
        const std::string path = heldInput;
        heldInput.clear();
        inputHeld = false;
        if (!quitting)
            LoadInput(path.c_str(), window);
    }
}

}  // namespace tandrix
