// The mount that holds a folder is the one with the longest mount point above it (the last
// one listed of equal points: it was mounted over the others); its source device is compared,
// links resolved, with each link of the by-uuid folder. Nothing read here is run, and the
// only files looked at are the folder, the mount sources and the by-uuid links.
#include "platform/volume_identity.h"

#include <filesystem>
#include <optional>
#include <utility>

#include "platform/file_guard.h"
#include "platform/mount_table.h"
#include "platform/path_below.h"
#include "platform/test_hooks.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

std::string Canonical(const std::string& path) {
    std::error_code error;
    const fs::path canonical = fs::canonical(path, error);
    return error ? std::string() : canonical.string();
}

// The UUID whose by-uuid link leads to the same device as source.
std::string UuidOf(const std::string& source, const std::string& byUuid) {
    if (source.empty() || source.front() != '/')
        return std::string();
    const std::string device = Canonical(source);
    std::error_code error;
    for (fs::directory_iterator link(byUuid, error), end; !device.empty() && !error && link != end;
         link.increment(error)) {
        if (Canonical(link->path().string()) == device)
            return link->path().filename().string();
    }
    return std::string();
}

std::string ByUuidFolder() {
    const std::optional<test_hooks::MountSources> fake = test_hooks::FakeMounts();
    return fake ? fake->byUuid : std::string(kVolumesByUuid);
}

}  // namespace

VolumeIdentity VolumeOf(const std::string& folder, std::string_view mountinfo,
                        const std::string& byUuid) {
    VolumeIdentity identity;
    const std::string path = Canonical(folder);
    if (path.empty())
        return identity;
    std::optional<MountEntry> holder;
    std::string below;
    for (const MountEntry& entry : ParseMountTable(mountinfo)) {
        const std::optional<std::string> rest = PathBelow(path, entry.mountPoint);
        if (rest && (!holder || entry.mountPoint.size() >= holder->mountPoint.size())) {
            holder = entry;
            below = *rest;
        }
    }
    if (!holder)
        return identity;
    identity.mountPoint = holder->mountPoint;
    identity.fsType = holder->fsType;
    identity.uuid = UuidOf(holder->source, byUuid);
    std::string inVolume = holder->root == "/" ? below : holder->root + below;
    identity.pathInVolume = inVolume.empty() ? std::string(1, '/') : std::move(inVolume);
    return identity;
}

VolumeFolder LookForFolderOnVolume(const std::string& uuid, const std::string& pathInVolume,
                                   std::string_view mountinfo, const std::string& byUuid) {
    VolumeFolder found;
    if (uuid.empty() || uuid == "." || uuid == ".." || uuid.find('/') != std::string::npos)
        return found;
    const std::string device = Canonical(byUuid + "/" + uuid);
    if (device.empty())
        return found;
    for (const MountEntry& entry : ParseMountTable(mountinfo)) {
        const std::optional<std::string> rest = PathBelow(pathInVolume, entry.root);
        if (!rest || entry.source.empty() || entry.source.front() != '/' ||
            Canonical(entry.source) != device)
            continue;
        const std::string folder =
            entry.mountPoint == "/" && !rest->empty() ? *rest : entry.mountPoint + *rest;
        // Only a folder that is not there is not on this mount; one that cannot be looked at
        // may well be.
        const FileGuard guard = GuardOf(folder.c_str());
        if (guard.cannotLook) {
            found.cannotLook = true;
            found.reason = guard.reason;
            continue;
        }
        std::error_code error;
        if (guard.exists && fs::is_directory(folder, error))
            return VolumeFolder{folder, false, {}};
    }
    return found;
}

std::string FolderOnVolume(const std::string& uuid, const std::string& pathInVolume,
                           std::string_view mountinfo, const std::string& byUuid) {
    return LookForFolderOnVolume(uuid, pathInVolume, mountinfo, byUuid).folder;
}

VolumeIdentity VolumeOf(const std::string& folder) {
    return VolumeOf(folder, ReadMountTable(), ByUuidFolder());
}

VolumeFolder LookForFolderOnVolume(const std::string& uuid, const std::string& pathInVolume) {
    return LookForFolderOnVolume(uuid, pathInVolume, ReadMountTable(), ByUuidFolder());
}

}  // namespace platform
