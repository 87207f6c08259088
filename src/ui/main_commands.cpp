#include "ui/main_commands.h"

#include <string>

#include "core/app_state.h"
#include "core/text_rules.h"
#include "engine/job.h"
#include "system/desktop_path.h"
#include "ui/about_box.h"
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
    if (ChooseFile(window, buffer, kFileFilter) != 1)
        return;
    if (JobActive()) {
        HoldInputForLater(window, buffer);
        return;
    }
    LoadInput(buffer, window);
}

void OnBrowseOutputButton(platform::HWND window) {
    char buffer[kChoiceBuffer] = {};
    if (ChooseFolder(window, buffer) != 0)
        platform::SetDlgItemTextA(window, OutputDirEdit, buffer);
}

void OnChooseKeyFileButton(platform::HWND window) {
    char buffer[kChoiceBuffer] = {};
    platform::GetDlgItemTextA(window, KeyFileEdit, buffer, kChoiceBuffer);
    if (ChooseFile(window, buffer, kFileFilter) != 1)
        return;
    LoadKeyFile(buffer, window);
    UpdateControls(window);
}

void OnXorModeRadio(platform::HWND window) {
    AppState& app = App();
    app.containerMode = 0;
    // XOR mode offers no String source.
    if (app.keySource == kKeySourceString) {
        app.keySource = kKeySourceFile;
        platform::CheckDlgButton(window, StringKeyRadio, platform::BST_UNCHECKED);
        platform::CheckDlgButton(window, FileKeyRadio, platform::BST_CHECKED);
    }
    UpdateControls(window);
}

void OnUseDescriptionCheck(platform::HWND window) {
    AppState& app = App();
    app.useDescription =
        platform::IsDlgButtonChecked(window, UseDescriptionCheck) == platform::BST_CHECKED ? 1 : 0;
    EnableControl(window, DescriptionEdit, app.useDescription != 0);
}

void OnDesktopDirButton(platform::HWND window) {
    char desktop[kPathText] = {};
    GetDesktopPath(desktop);
    platform::SetDlgItemTextA(window, OutputDirEdit, desktop);
}

void OnSameDirButton(platform::HWND window) {
    AppState& app = App();
    app.outputDir = app.inputPath.View();
    DirectoryPart(app.outputDir);
    platform::SetDlgItemTextA(window, OutputDirEdit, app.outputDir.c_str());
}

void OnAddNameButton(platform::HWND window) {
    AppState& app = App();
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

void OnCommand(platform::HWND window, platform::WPARAM wParam) {
    const int id = platform::LOWORD(wParam);
    const int notification = platform::HIWORD(wParam);
    AppState& app = App();
    switch (id) {
        case GoButton:
            StartJob(window);
            break;
        case CloseButton:
            // A running job is abandoned with the process; its output goes first, so that
            // nothing of it stays whatever the job's thread does until the process ends.
            if (JobActive())
                AbandonJob();
            platform::EndDialog(window, 0);
            break;
        case HelpButton:
            OpenHelp();
            break;
        case AboutButton:
            OnAboutButton(window);
            break;
        case ChooseInputButton:
            OnChooseInputButton(window);
            break;
        case BrowseOutputButton:
            OnBrowseOutputButton(window);
            break;
        case StringKeyRadio:
            app.keySource = kKeySourceString;
            UpdateControls(window);
            break;
        case FileKeyRadio:
            app.keySource = kKeySourceFile;
            UpdateControls(window);
            break;
        case ChooseKeyFileButton:
            OnChooseKeyFileButton(window);
            break;
        case XorModeRadio:
            OnXorModeRadio(window);
            break;
        case ClassicModeRadio:
            app.containerMode = 1;
            UpdateControls(window);
            break;
        case DriveKeyRadio:
            OnDriveKeyRadio(window, notification);
            break;
        case KeyDriveCombo:
            OnKeyDriveCombo(window, notification);
            break;
        case KeyRingCombo:
            OnKeyRingCombo(window, notification);
            break;
        case UseDescriptionCheck:
            OnUseDescriptionCheck(window);
            break;
        case RefreshDrivesButton:
            OnRefreshDrivesButton(window, notification);
            break;
        case AnalyseButton:
            OnAnalyseButton(window, notification);
            break;
        case KeyStoreButton:
            OnKeyStoreButton(window, notification);
            break;
        case CreateKeyButton:
            OnCreateKeyButton(window, notification);
            break;
        case DesktopDirButton:
            OnDesktopDirButton(window);
            break;
        case SameDirButton:
            OnSameDirButton(window);
            break;
        case AddNameButton:
            OnAddNameButton(window);
            break;
        default:
            // The edits and SaveKeyNameCheck have no command: the job start reads them.
            break;
    }
}

}  // namespace tandrix
