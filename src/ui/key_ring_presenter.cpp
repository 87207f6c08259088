#include "ui/key_ring_presenter.h"

#include <cstddef>
#include <mutex>
#include <string>

#include "keys/key_messages.h"
#include "keys/key_place.h"
#include "keys/key_ring.h"
#include "platform/drives.h"
#include "platform/window/dialog.h"
#include "ui/app_state.h"
#include "ui/control_ids.h"
#include "ui/key_file_presenter.h"
#include "ui/outside_key_prompt.h"

namespace tandrix {

namespace {

// The lists are reached by messages only, so that another thread's call is carried out by
// the window thread.
void ResetList(platform::HWND window, int list) {
    platform::SendMessageA(platform::GetDlgItem(window, list), platform::CB_RESETCONTENT, 0, 0);
}
void InsertItem(platform::HWND window, int list, std::size_t index, const std::string& text) {
    platform::SendMessageA(platform::GetDlgItem(window, list), platform::CB_INSERTSTRING,
                           static_cast<platform::WPARAM>(index),
                           reinterpret_cast<platform::LPARAM>(text.c_str()));
}
void SelectItem(platform::HWND window, int list, int index) {
    platform::SendMessageA(platform::GetDlgItem(window, list), platform::CB_SETCURSEL,
                           static_cast<platform::WPARAM>(index), 0);
}

// The mount point of the drive whose key ring was read last, which names that medium when
// its letter has moved or been given to another. Written by the start-up thread and then by
// the window thread.
std::mutex ringMountMutex;
std::string ringMount;

std::string MountOfDrive(char letter) {
    return platform::ResolvePath((std::string(1, letter) + ":").c_str());
}

// The entry called name has just been selected: a key file off its medium is asked about.
void ConfirmRingEntryNamed(const std::string& name, platform::HWND window) {
    AppState& app = App();
    const KeyPlace place = PlaceOfRingKey(app, app);
    if (place.kind == KeyPlaceKind::kOutside)
        AskAboutOutsideKey(RingKeyOutsideQuestion(name, place.resolved), place, window);
    RecordKeyPlace(app, place);
}

}  // namespace

int ScanKeyDrives(platform::HWND window) {
    ResetList(window, KeyDriveCombo);
    ResetList(window, KeyRingCombo);
    const std::string letters = ScanKeyRingDrives(App());
    for (std::size_t i = 0; i < letters.size(); ++i) {
        InsertItem(window, KeyDriveCombo, i, std::string(1, letters[i]));
    }
    if (letters.empty())
        return 0;
    SelectItem(window, KeyDriveCombo, 0);
    // Item 0 is the first letter: what ReadKeyRing would read back from the list, also when
    // there is no window to hold it.
    return ReadKeyRingOfDrive(std::string_view(letters).substr(0, 1), window);
}

int ReadKeyRing(platform::HWND window) {
    char letter[kRingRootText] = {};
    platform::GetDlgItemTextA(window, KeyDriveCombo, letter, sizeof letter);
    return ReadKeyRingOfDrive(letter, window);
}

int ReadKeyRingOfDrive(std::string_view letter, platform::HWND window) {
    ResetList(window, KeyRingCombo);
    {
        const std::lock_guard lock(ringMountMutex);
        ringMount = letter.empty() ? std::string() : MountOfDrive(letter.front());
    }
    const KeyRingRead read = ReadKeyRingOn(App(), App(), letter);
    for (std::size_t i = 0; i < read.displayNames.size(); ++i) {
        InsertItem(window, KeyRingCombo, i, read.displayNames[i]);
    }
    if (!read.entrySelected)
        return 0;
    SelectItem(window, KeyRingCombo, 0);
    ConfirmRingEntryNamed(read.displayNames.front(), window);
    return 1;
}

void ConfirmRingEntry(platform::HWND window) {
    // The list shows the selected entry's display name.
    char name[kRingDisplayNameLength + 1] = {};
    platform::GetDlgItemTextA(window, KeyRingCombo, name, sizeof name);
    ConfirmRingEntryNamed(name, window);
}

void FollowKeyDrives(platform::HWND window) {
    AppState& app = App();
    char shown[kRingRootText] = {};
    platform::GetDlgItemTextA(window, KeyDriveCombo, shown, sizeof shown);
    std::string mount;
    {
        const std::lock_guard lock(ringMountMutex);
        mount = ringMount;
    }
    const std::string letters = ScanKeyRingDrives(App());
    ResetList(window, KeyDriveCombo);
    int kept = -1;
    for (std::size_t i = 0; i < letters.size(); ++i) {
        InsertItem(window, KeyDriveCombo, i, std::string(1, letters[i]));
        if (shown[0] != '\0' && kept < 0 && MountOfDrive(letters[i]) == mount)
            kept = static_cast<int>(i);
    }
    if (kept >= 0) {
        SelectItem(window, KeyDriveCombo, kept);
        // The entries are read again from this root when the user picks another one.
        app.ringRoot.Assign(std::string_view(letters).substr(static_cast<std::size_t>(kept), 1));
        app.ringRoot.Append(":/");
        return;
    }
    if (shown[0] != '\0') {
        ResetList(window, KeyRingCombo);
        app.ringCount = 0;
        if (app.keySource == kKeySourceDrive)
            LoadKeyFile("", window);
    }
    if (app.keySource == kKeySourceDrive && letters.empty()) {
        platform::CheckDlgButton(window, DriveKeyRadio, platform::BST_UNCHECKED);
        platform::CheckDlgButton(window, FileKeyRadio, platform::BST_CHECKED);
        app.keySource = kKeySourceFile;
    }
}

}  // namespace tandrix
