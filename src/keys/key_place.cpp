/*
 * Decides whether a suggested key path stays where it may be used unasked. The key path and the
 * allowed place are both resolved through links before they are compared, so a link inside the
 * folder that points elsewhere does not count as home. RecordKeyPlace then stores the identity
 * found, which PreparePlacedKeyFile compares with the file it opens.
 */
#include "keys/key_place.h"

#include "core/host_path.h"
#include "platform/drives.h"
#include "platform/path_below.h"
#include "platform/resolved_path.h"

namespace tandrix {

namespace {

KeyPlace Place(const platform::ResolvedPath& key, bool home) {
    KeyPlace place;
    if (!key.exists)
        return place;
    place.kind = home ? KeyPlaceKind::kHome : KeyPlaceKind::kOutside;
    place.resolved = key.path;
    place.file = key.file;
    return place;
}

platform::ResolvedPath Resolve(std::string_view path) {
    return platform::ResolveLinks(std::string(path).c_str());
}

}  // namespace

KeyPlace PlaceInFolder(std::string_view keyPath, std::string_view folder) {
    const platform::ResolvedPath key = Resolve(keyPath);
    const platform::ResolvedPath within = Resolve(folder);
    return Place(key, within.exists && platform::LiesUnder(key.path, within.path));
}

KeyPlace PlaceBesideFile(std::string_view keyPath, std::string_view file) {
    const platform::ResolvedPath lying = Resolve(file);
    if (!lying.exists)
        return Place(Resolve(keyPath), false);
    // Keeps the slash: "/data/a/box" gives "/data/a/", and "/box" gives "/" rather than an empty
    // path.
    return PlaceInFolder(keyPath, lying.path.substr(0, lying.path.find_last_of('/') + 1));
}

KeyPlace PlaceOnDrive(std::string_view keyPath, char letter) {
    const platform::ResolvedPath key = Resolve(keyPath);
    const platform::ResolvedPath root = Resolve(std::string(1, letter) + ":");
    // A folder under the root of a drive table of its own may lie on any file system; on
    // real mounts a file system mounted inside the medium is another medium.
    const bool sameMedium =
        root.exists && platform::LiesUnder(key.path, root.path) &&
        (!platform::DriveTableFromMounts() || key.file.device == root.file.device);
    // A folder on the medium exists, so it is outside rather than missing.
    return Place(key, key.regularFile && sameMedium);
}

KeyPlace PlaceOfRingKey(const RingSelection& ring, const KeySelection& key) {
    // front() on an empty text is undefined, so an empty root must end here.
    if (ring.ringRoot.Empty())
        return Place(Resolve(key.keySpec.View()), false);
    return PlaceOnDrive(key.keySpec.View(), ring.ringRoot.View().front());
}

// place must come from the present keySpec: with another file's identity, the later measuring
// reports the key missing.
void RecordKeyPlace(KeySelection& key, const KeyPlace& place) {
    key.placedKeyName.Assign(HostPath(key.keySpec.View()));
    key.placedKey = place.file;
}

}  // namespace tandrix
