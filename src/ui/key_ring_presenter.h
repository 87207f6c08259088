// The key ring lists of the main window: KeyDriveCombo holds the drives that carry a key
// ring, KeyRingCombo the chosen ring's entries. keys/key_ring.h reads the rings.
#pragma once

#include <string_view>

#include "platform/types.h"

namespace tandrix {

// Fills KeyDriveCombo with the drives that carry a key ring and reads the first one's ring.
// Answers 1 when that ring gave an entry (then in keySpec), else 0.
int ScanKeyDrives(platform::HWND window);
// Reads the key ring of the drive shown in KeyDriveCombo; answers 1 when it gave an entry.
int ReadKeyRing(platform::HWND window);
// The same for a drive given by its letter.
int ReadKeyRingOfDrive(std::string_view letter, platform::HWND window);

}  // namespace tandrix
