// The main window's key-tool commands and the start-up thread's key steps. Each command takes
// the main window and the notification code of its WM_COMMAND; the main window routes:
//   DriveKeyRadio       -> OnDriveKeyRadio        KeyRingCombo    -> OnKeyRingCombo
//   RefreshDrivesButton -> OnRefreshDrivesButton  CreateKeyButton -> OnCreateKeyButton
//   KeyDriveCombo       -> OnKeyDriveCombo        AnalyseButton   -> OnAnalyseButton
//   KeyStoreButton      -> OnKeyStoreButton
#pragma once

#include "platform/types.h"

namespace tandrix {

// Switches the key source to Drive; without a usable key ring it falls back to File.
void OnDriveKeyRadio(platform::HWND window, int notification);
// Scans the drives again and measures the key, whatever the scan found.
void OnRefreshDrivesButton(platform::HWND window, int notification);
// Reads the chosen drive's key ring; only a change of selection does anything.
void OnKeyDriveCombo(platform::HWND window, int notification);
// Selects the chosen entry's key file.
void OnKeyRingCombo(platform::HWND window, int notification);
void OnCreateKeyButton(platform::HWND window, int notification);
void OnAnalyseButton(platform::HWND window, int notification);
void OnKeyStoreButton(platform::HWND window, int notification);

// Start-up: scans the drives and ticks Drive when a key ring gave an entry, else File.
void StartupChooseKeySource(platform::HWND window);
// Start-up, last step: the key store's state (and a refill of a store that ran low).
void StartupCheckKeyStore(platform::HWND window);

}  // namespace tandrix
