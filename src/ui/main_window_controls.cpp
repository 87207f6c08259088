/*
 * Brings the main window's controls into line with AppState. UpdateControls reads the state once,
 * works out from it which controls are enabled, and sets the tooltips and the go button's caption
 * for the direction; it changes no state, so a caller writes its changes first. The tooltips go
 * through one shared tooltip window, which SetTooltipWindow has to store before the first
 * SetTooltip.
 */
#include "ui/main_window_controls.h"

#include <atomic>

#include "platform/window/dialog.h"
#include "ui/app_state.h"
#include "ui/control_ids.h"
#include "ui/job_control.h"
#include "ui/main_window.h"

namespace tandrix {

namespace {

// Kept until the process ends.
std::atomic<platform::HWND> tooltipWindow{nullptr};

void SetDirectionTooltips(platform::HWND window, bool encrypting) {
    SetTooltip(
        window, BrowseOutputButton,
        encrypting ? "Select Folder for EnCrypted File" : "Select Folder for DeCrypted File");
    SetTooltip(
        window, OutputDirEdit,
        encrypting ? "Output Folder for EnCrypted File" : "Output Folder for DeCrypted File");
    SetTooltip(window, GoButton, encrypting ? "EnTandrix" : "DeTandrix");
    SetTooltip(window, InputPathEdit, encrypting ? "File to be EnCrypted" : "File to be DeCrypted");
}

}  // namespace

void SetTooltipWindow(platform::HWND tooltips) {
    tooltipWindow.store(tooltips);
}

// The control's own handle serves as the tool's identity, which TTF_IDISHWND announces.
// TTF_SUBCLASS lets the tooltip window watch the control's mouse messages itself, so the message
// loop need not relay them.
void SetTooltip(platform::HWND window, int controlId, const char* text) {
    const platform::HWND control = platform::GetDlgItem(window, controlId);
    platform::TOOLINFOA tool;
    tool.cbSize = 44;
    tool.uFlags = platform::TTF_IDISHWND | platform::TTF_SUBCLASS;
    tool.hwnd = control;
    tool.uId = reinterpret_cast<platform::UINT_PTR>(control);
    tool.hinst = App().instanceHandle;
    // The field is not const because the same structure also serves to read texts back; adding a
    // tool only reads the text.
    tool.lpszText = const_cast<char*>(text);
    platform::SendMessageA(tooltipWindow.load(), platform::TTM_ADDTOOLA, 0,
                           reinterpret_cast<platform::LPARAM>(&tool));
}

void EnableControl(platform::HWND window, int controlId, bool enable) {
    platform::EnableWindow(platform::GetDlgItem(window, controlId),
                           enable ? platform::TRUE : platform::FALSE);
}

void ShowControl(platform::HWND window, int controlId, int showCommand) {
    platform::ShowWindow(platform::GetDlgItem(window, controlId), showCommand);
}

// A value other than 1 means the normal band. The flags make Windows ignore the zero position and
// size and keep the window from taking the focus.
void SetTopmost(platform::HWND window, std::uint32_t onTop) {
    platform::SetWindowPos(window, onTop == 1 ? platform::HWND_TOPMOST : platform::HWND_NOTOPMOST,
                           0, 0, 0, 0,
                           platform::SWP_NOSIZE | platform::SWP_NOMOVE | platform::SWP_NOACTIVATE);
}

void UpdateControls(platform::HWND window) {
    if (window == nullptr)
        return;
    const AppState& app = App();
    const bool loaded = app.inputLoaded != 0;
    const bool encrypting = app.encrypting != 0;
    const bool classic = app.containerMode != 0;
    const bool described = app.useDescription != 0;
    const bool ready = app.keyReady != 0;
    const bool drive = app.keySource == kKeySourceDrive;
    const bool file = app.keySource == kKeySourceFile;
    // A source that is neither Drive nor File counts as String, so exactly one of the three is
    // true. String needs no key file: with it the go button waits only for a loaded input, with
    // the other two for keyReady.
    const bool string = !drive && !file;

    for (const int id : {FileKeyRadio, OutputDirEdit, BrowseOutputButton, SameDirButton,
                         DesktopDirButton, AddNameButton})
        EnableControl(window, id, loaded);
    // String is offered in Classic mode alone; OnXorModeRadio moves the source to File so that
    // this button is not left chosen while it is off.
    EnableControl(window, StringKeyRadio, classic && loaded);
    // For decrypting, the mode and the Drive source cannot be picked by hand, even with an input
    // loaded.
    for (const int id : {XorModeRadio, ClassicModeRadio, DriveKeyRadio})
        EnableControl(window, id, encrypting && loaded);
    EnableControl(window, UseDescriptionCheck, classic && encrypting && loaded);
    // When decrypting, the edit keeps whatever state it has; it is not switched off here.
    if (encrypting)
        EnableControl(window, DescriptionEdit, classic && described);
    EnableControl(window, KeyBytesEdit, file && encrypting && loaded);
    for (const int id : {ChooseKeyFileButton, KeyFileEdit, CreateKeyButton, KeyStoreButton})
        EnableControl(window, id, file && loaded);
    // This depends on keyReady and not on the input, unlike the other key file buttons.
    EnableControl(window, AnalyseButton, file && ready);
    EnableControl(window, SaveKeyNameCheck, file && classic && encrypting && loaded);
    for (const int id : {KeyDriveCombo, KeyRingCombo, RefreshDrivesButton})
        EnableControl(window, id, drive && loaded);
    EnableControl(window, KeyStringEdit, string && loaded);
    // While a job is active its own start has set keyReady again; the button stays off
    // until the report.
    EnableControl(window, GoButton, !JobActive() && (string ? loaded : ready));

    SetDirectionTooltips(window, encrypting);
    platform::SetDlgItemTextA(window, GoButton,
                              !encrypting ? "Go DeTandrix!" : (classic ? "Go Tandrix!" : "Go!"));
}

}  // namespace tandrix
