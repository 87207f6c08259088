// Where a key file that another party's file names really lies. A container's stored key path
// and a key ring's entry are suggestions of whoever made the file: they are taken without a
// question only where they cannot reach the user's own files. This decides; the window asks
// and tandrix-cli refuses.
#pragma once

#include <string>
#include <string_view>

#include "core/key_selection.h"
#include "platform/file_identity.h"

namespace tandrix {

enum class KeyPlaceKind {
    kMissing,  // names nothing: a missing key file like any other
    kHome,     // where it may be taken without a question
    kOutside,  // anywhere else: taken only when the user says so
};

struct KeyPlace {
    KeyPlaceKind kind = KeyPlaceKind::kMissing;
    // The whole path after every link: what the question names, and the key file used when
    // the user takes it, so that no link changed later can lead elsewhere.
    std::string resolved;
    // The file found there (device and inode): the key is taken only when the file measured
    // is this one, so that a link put in its place meanwhile leads nowhere.
    platform::FileIdentity file;
};

// Home when keyPath leads into folder or one of its subfolders.
KeyPlace PlaceInFolder(std::string_view keyPath, std::string_view folder);
// Home when keyPath leads into the folder where file lies after every link (a link to file
// made elsewhere does not make its own folder file's), or one of its subfolders.
KeyPlace PlaceBesideFile(std::string_view keyPath, std::string_view file);
// Home when keyPath leads to a regular file under the root of the drive with this letter (and,
// on the host's real mounts, on the root's file system).
KeyPlace PlaceOnDrive(std::string_view keyPath, char letter);
// The key file of the selected key ring entry (key.keySpec) against the medium of ringRoot.
KeyPlace PlaceOfRingKey(const RingSelection& ring, const KeySelection& key);

// The key file about to be measured is key.keySpec as place found it: from now on it is
// measured only as that file (placedKeyName, placedKey), until the user chooses a key himself.
void RecordKeyPlace(KeySelection& key, const KeyPlace& place);

}  // namespace tandrix
