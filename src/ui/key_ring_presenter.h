// The key ring lists of the main window: KeyDriveCombo holds the drives that carry a key
// ring, KeyRingCombo the chosen ring's entries. keys/key_ring.h reads the rings.
#pragma once

#include <string>
#include <string_view>

#include "platform/types.h"

namespace tandrix {

// Fills KeyDriveCombo with the drives that carry a key ring and reads the first one's ring.
// Answers 1 when that ring gave an entry (then in keySpec), else 0. An entry whose key file
// leads off the medium is asked about as ConfirmRingEntry asks.
int ScanKeyDrives(platform::HWND window);
// Reads the key ring of the drive shown in KeyDriveCombo; answers 1 when it gave an entry.
int ReadKeyRing(platform::HWND window);
// The same for a drive given by its letter.
int ReadKeyRingOfDrive(std::string_view letter, platform::HWND window);

// After the user chose an entry in KeyRingCombo (and SelectRingEntry took it): a key file
// that leads off the ring's medium is asked about; "Choose another" leaves keySpec empty.
void ConfirmRingEntry(platform::HWND window);

// After media came or went: lists the drives that carry a key ring now, and chooses no new
// key. The drive whose ring is shown stays selected while it is mounted, under the letter it
// has now (a letter moves when a medium before it goes), with its entries and its key. When
// it has gone, the entry list empties; while Drive is the key source its key is cleared,
// without a prompt, and with no ring left at all the key source falls back to File, as at
// the start. A File or String key is never touched. The caller updates the controls.
void FollowKeyDrives(platform::HWND window);

}  // namespace tandrix
