/*
 * Turns the key controls' notifications into calls on the key presenters, which leave their
 * results in the shared AppState. Where a handler changes the key, the order matters: scan, read
 * or select first, then measure the key file, and update the controls last. The create, analyse
 * and key store commands are only passed on.
 */
#include "ui/key_commands.h"

#include "keys/key_ring.h"
#include "platform/window/dialog.h"
#include "ui/app_state.h"
#include "ui/control_ids.h"
#include "ui/key_analyser_presenter.h"
#include "ui/key_file_presenter.h"
#include "ui/key_generator_presenter.h"
#include "ui/key_ring_presenter.h"
#include "ui/key_store_presenter.h"
#include "ui/main_window.h"
#include "ui/prompt_box.h"

namespace tandrix {

void OnDriveKeyRadio(platform::HWND window, int) {
    AppState& app = App();
    // Choosing the source already in use must not scan again, which would reset both lists and the
    // entry picked.
    if (app.keySource == kKeySourceDrive)
        return;
    app.keySource = kKeySourceDrive;
    if (ScanKeyDrives(window) == 1) {
        MeasureChosenKeyFile(window);
        UpdateControls(window);
        return;
    }
    // CheckDlgButton changes only the button it is given, so both radios are set here.
    platform::CheckDlgButton(window, DriveKeyRadio, platform::BST_UNCHECKED);
    platform::CheckDlgButton(window, FileKeyRadio, platform::BST_CHECKED);
    ShowPromptWithHelp(
        "No valid index in any removable drive. Refer to ReadMe for further details.", window);
    app.keySource = kKeySourceFile;
    UpdateControls(window);
}

void OnRefreshDrivesButton(platform::HWND window, int) {
    ScanKeyDrives(window);
    MeasureChosenKeyFile(window);
    UpdateControls(window);
}

void OnKeyDriveCombo(platform::HWND window, int notification) {
    // Focus changes and opening or closing the list read nothing again.
    if (notification != platform::CBN_SELCHANGE)
        return;
    ReadKeyRing(window);
    MeasureChosenKeyFile(window);
    UpdateControls(window);
}

void OnKeyRingCombo(platform::HWND window, int) {
    AppState& app = App();
    const platform::LRESULT selection = platform::SendMessageA(
        platform::GetDlgItem(window, KeyRingCombo), platform::CB_GETCURSEL, 0, 0);
    // The list answers -1 when nothing is selected. Picking the current entry again neither
    // measures it nor repeats the question about an outside key.
    if (selection < 0 || selection == app.ringSelection)
        return;
    // The entry must be selected before it is confirmed, and measured last, since the user's
    // answer may leave keySpec empty.
    SelectRingEntryAt(app, app, static_cast<std::int32_t>(selection));
    ConfirmRingEntry(window);
    MeasureChosenKeyFile(window);
    UpdateControls(window);
}

void OnCreateKeyButton(platform::HWND window, int) {
    GenerateKey(window);
}

void OnAnalyseButton(platform::HWND window, int) {
    RateKeyFile(window);
}

void OnKeyStoreButton(platform::HWND window, int) {
    KeyStoreCommand(window);
}

void StartupChooseKeySource(platform::HWND window) {
    AppState& app = App();
    // Only the first listed drive's ring is read, so 0 means either no drive with a ring or a
    // first ring without an entry.
    if (ScanKeyDrives(window) == 1) {
        app.keySource = kKeySourceDrive;
        platform::CheckDlgButton(window, DriveKeyRadio, platform::BST_CHECKED);
    } else {
        app.keySource = kKeySourceFile;
        platform::CheckDlgButton(window, FileKeyRadio, platform::BST_CHECKED);
    }
}

void StartupCheckKeyStore(platform::HWND window) {
    CheckKeyStore(window);
}

}  // namespace tandrix
