/*
 * Routes the main window's commands: OnCommand looks up the control identifier in a constant table
 * and runs the handler found there. The handlers take their input from the window's edits or from
 * the shared AppState and write the outcome back to one or both. Those that change the mode or the
 * key source finish with UpdateControls, which derives the enabled controls from AppState, so the
 * state has to be written before that call.
 */
#include "ui/main_commands.h"

#include <string>

#include "core/text_rules.h"
#include "engine/job.h"
#include "system/desktop_path.h"
#include "ui/about_box.h"
#include "ui/app_state.h"
#include "ui/control_ids.h"
#include "ui/file_dialogs.h"
#include "ui/input_presenter.h"
#include "ui/job_control.h"
#include "ui/key_commands.h"
#include "ui/key_file_presenter.h"
#include "ui/main_window.h"
#include "ui/prompt_box.h"

namespace tandrix {

namespace {

void OnChooseInputButton(platform::HWND window) {
    char buffer[kChoiceBuffer] = {};
    platform::GetDlgItemTextA(window, InputPathEdit, buffer, kChoiceBuffer);
    // The buffer goes in with the field's present text and comes back with the choice. With an
    // answer other than 1 the handler leaves before the input is touched.
    if (ChooseFile(window, buffer, kFileFilter, kChooseInputTitle) != 1)
        return;
    // While a job is active the choice is only handed over to be held, so that LoadInput is not
    // called from here in the middle of the job.
    if (JobActive()) {
        HoldInputForLater(window, buffer);
        return;
    }
    LoadInput(buffer, window);
}

void OnBrowseOutputButton(platform::HWND window) {
    char buffer[kChoiceBuffer] = {};
    platform::GetDlgItemTextA(window, OutputDirEdit, buffer, kChoiceBuffer);
    // Here 0 is the answer that changes nothing, unlike ChooseFile, where 1 is the one that
    // counts. Only the edit is written; app.outputDir keeps its old value.
    if (ChooseFolder(window, buffer) != 0)
        platform::SetDlgItemTextA(window, OutputDirEdit, buffer);
}

void OnChooseKeyFileButton(platform::HWND window) {
    char buffer[kChoiceBuffer] = {};
    platform::GetDlgItemTextA(window, KeyFileEdit, buffer, kChoiceBuffer);
    if (ChooseFile(window, buffer, kFileFilter, kChooseKeyFileTitle) != 1)
        return;
    LoadKeyFile(buffer, window);
    UpdateControls(window);
}

void OnXorModeRadio(platform::HWND window) {
    AppState& app = App();
    // 0 stands for XOR and 1 for Classic; UpdateControls treats a value other than 0 as Classic.
    app.containerMode = 0;
    // XOR mode offers no String source.
    if (app.keySource == kKeySourceString) {
        app.keySource = kKeySourceFile;
        // CheckDlgButton changes just the button it names, so both are set by hand. Without the
        // first call String would stay marked beside File while keySource already says File.
        platform::CheckDlgButton(window, StringKeyRadio, platform::BST_UNCHECKED);
        platform::CheckDlgButton(window, FileKeyRadio, platform::BST_CHECKED);
    }
    UpdateControls(window);
}

void OnUseDescriptionCheck(platform::HWND window) {
    AppState& app = App();
    app.useDescription =
        platform::IsDlgButtonChecked(window, UseDescriptionCheck) == platform::BST_CHECKED ? 1 : 0;
    // In UpdateControls this flag decides nothing but the description edit, so setting that one
    // control is enough and the full update is not needed.
    EnableControl(window, DescriptionEdit, app.useDescription != 0);
}

void OnDesktopDirButton(platform::HWND window) {
    char desktop[kPathText] = {};
    GetDesktopPath(desktop);
    platform::SetDlgItemTextA(window, OutputDirEdit, desktop);
}

void OnSameDirButton(platform::HWND window) {
    AppState& app = App();
    // The path is copied first and cut in the copy, so that inputPath stays whole for the job and
    // for OnAddNameButton.
    app.outputDir = app.inputPath.View();
    DirectoryPart(app.outputDir);
    platform::SetDlgItemTextA(window, OutputDirEdit, app.outputDir.c_str());
}

void OnAddNameButton(platform::HWND window) {
    AppState& app = App();
    // The edit is read back first because its text may have been typed or set by a button that
    // leaves app.outputDir alone. With C:\out in the edit and D:\docs\plan.txt as input the result
    // is C:\out\plan; a second press starts from that text and adds the name once more.
    platform::GetDlgItemTextA(window, OutputDirEdit, app.outputDir.Buffer(), PathText::Size());
    EnsureTrailingBackslash(app.outputDir);
    PathText name;
    name = NamePart(app.inputPath.View());
    StripExtension(name);
    app.outputDir.Append(name.View());
    platform::SetDlgItemTextA(window, OutputDirEdit, app.outputDir.c_str());
}

}  // namespace

void OnAboutButton(platform::HWND window) {
    // From its start on, before the job thread has set any progress, a job is under way.
    if (JobActive())
        return;
    AboutCommand(window);
}

namespace {

void OnCloseButton(platform::HWND window) {
    // A running job is abandoned with the process; its output goes first, so that nothing of
    // it stays whatever the job's thread does until the process ends.
    if (JobActive())
        AbandonJob();
    platform::EndDialog(window, 0);
}

// Serves the String and File radio buttons. Drive has a handler of its own in the table.
void SetKeySource(platform::HWND window, std::uint32_t source) {
    App().keySource = source;
    UpdateControls(window);
}

// Unlike the change to XOR, this one can leave keySource alone, because Classic mode rules out
// none of the sources.
void OnClassicModeRadio(platform::HWND window) {
    App().containerMode = 1;
    UpdateControls(window);
}

// What each of the window's commands runs, given the window and the notification code. The
// edits and SaveKeyNameCheck have no command: the job start reads them.
struct Command {
    int id;
    // A plain function pointer, so a lambda in the table must not capture anything; what a handler
    // needs beyond its two arguments it takes from App().
    void (*run)(platform::HWND window, int notification);
};

// The lambdas adapt handlers that have no use for the notification code, while the functions named
// directly receive it. The first row with a matching identifier wins, so an identifier belongs in
// the table once; otherwise the order of the rows does not matter.
constexpr Command kCommands[] = {
    {GoButton, [](platform::HWND w, int) { StartJob(w); }},
    {CloseButton, [](platform::HWND w, int) { OnCloseButton(w); }},
    {HelpButton, [](platform::HWND window, int) { OpenHelp(window); }},
    {AboutButton, [](platform::HWND w, int) { OnAboutButton(w); }},
    {ChooseInputButton, [](platform::HWND w, int) { OnChooseInputButton(w); }},
    {BrowseOutputButton, [](platform::HWND w, int) { OnBrowseOutputButton(w); }},
    {StringKeyRadio, [](platform::HWND w, int) { SetKeySource(w, kKeySourceString); }},
    {FileKeyRadio, [](platform::HWND w, int) { SetKeySource(w, kKeySourceFile); }},
    {ChooseKeyFileButton, [](platform::HWND w, int) { OnChooseKeyFileButton(w); }},
    {XorModeRadio, [](platform::HWND w, int) { OnXorModeRadio(w); }},
    {ClassicModeRadio, [](platform::HWND w, int) { OnClassicModeRadio(w); }},
    {DriveKeyRadio, OnDriveKeyRadio},
    {KeyDriveCombo, OnKeyDriveCombo},
    {KeyRingCombo, OnKeyRingCombo},
    {UseDescriptionCheck, [](platform::HWND w, int) { OnUseDescriptionCheck(w); }},
    {RefreshDrivesButton, OnRefreshDrivesButton},
    {AnalyseButton, OnAnalyseButton},
    {KeyStoreButton, OnKeyStoreButton},
    {CreateKeyButton, OnCreateKeyButton},
    {DesktopDirButton, [](platform::HWND w, int) { OnDesktopDirButton(w); }},
    {SameDirButton, [](platform::HWND w, int) { OnSameDirButton(w); }},
    {AddNameButton, [](platform::HWND w, int) { OnAddNameButton(w); }},
};

}  // namespace

void OnCommand(platform::HWND window, platform::WPARAM wParam) {
    const int id = platform::LOWORD(wParam);
    const int notification = platform::HIWORD(wParam);
    // An identifier without a row falls through with no effect. That is how the notifications an
    // edit sends on each change of its text are passed over.
    for (const Command& command : kCommands) {
        if (command.id == id) {
            command.run(window, notification);
            return;
        }
    }
}

}  // namespace tandrix
