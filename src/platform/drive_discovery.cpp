// Media are found from the kernel's own records: the mounts from /proc/self/mountinfo, and for
// each mounted block device its place in sysfs (/sys/dev/block/MAJOR:MINOR), which tells
// whether the disk is removable, hangs off a USB, MMC or SDIO bus, or is an optical drive.
// Nothing read here is ever run or handed to a shell: mount sources and points are only
// looked up as names below the sysfs folder.
#include "platform/drive_discovery.h"

#include <filesystem>
#include <fstream>
#include <set>

#include "platform/drives.h"
#include "platform/mount_table.h"
#include "platform/test_hooks.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

// Device-mapper stacks (LVM on an encrypted volume, say) are a few levels deep; a deeper or
// looping chain of slaves is cut off here.
constexpr int kMaxSlaveDepth = 16;

std::string ReadAttribute(const fs::path& path) {
    std::ifstream in(path);
    std::string value;
    std::getline(in, value);
    return value;
}

bool IsDirectory(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

bool Exists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

// A device folder with its links resolved, or empty when there is none. A link or a device
// number that leads out of the sysfs folder (root, itself resolved) names no device.
fs::path DeviceFolder(const fs::path& link, const fs::path& root) {
    std::error_code error;
    fs::path device = fs::canonical(link, error);
    if (error || !IsDirectory(device))
        return {};
    const fs::path below = device.lexically_relative(root);
    if (below.empty() || *below.begin() == "." || *below.begin() == "..")
        return {};
    return device;
}

// Whether a device folder, or a folder above it, is a device on a bus whose media come and
// go: its "subsystem" link names the usb, mmc or sdio bus. An MMC card of type "MMC" is eMMC
// soldered onto the board, the machine's own disk, and does not count.
bool HasRemovableBusAncestor(const fs::path& device, const fs::path& sysfsRoot) {
    for (fs::path at = device; !at.empty() && at != sysfsRoot && at != at.parent_path();
         at = at.parent_path()) {
        std::error_code error;
        const fs::path subsystem = fs::read_symlink(at / "subsystem", error);
        if (error)
            continue;
        const std::string bus = subsystem.filename().string();
        if (bus == "usb" || bus == "sdio")
            return true;
        if (bus == "mmc")
            return ReadAttribute(at / "type") != "MMC";
    }
    return false;
}

struct BlockDevice {
    bool found = false;
    bool removable = false;
    bool optical = false;
};

// Looks at a block device and, for a device-mapper device (an unlocked encrypted volume, a
// logical volume), at every device it is built on, as its slaves/ folder lists them.
void InspectDevice(const fs::path& device, const fs::path& sysfsRoot, int depth,
                   std::set<fs::path>& seen, BlockDevice& result) {
    if (depth > kMaxSlaveDepth || !seen.insert(device).second)
        return;
    // A partition's attributes of interest live with its disk, the folder above it.
    const fs::path disk = Exists(device / "partition") ? device.parent_path() : device;
    if (ReadAttribute(disk / "removable") == "1" || HasRemovableBusAncestor(disk, sysfsRoot))
        result.removable = true;
    if (disk.filename().string().rfind("sr", 0) == 0)
        result.optical = true;
    std::error_code error;
    for (fs::directory_iterator slave(device / "slaves", error), end; !error && slave != end;
         slave.increment(error)) {
        const fs::path below = DeviceFolder(slave->path(), sysfsRoot);
        if (!below.empty())
            InspectDevice(below, sysfsRoot, depth + 1, seen, result);
    }
}

// A kernel name of a block device as it stands in /sys/class/block: one path component.
bool IsDeviceName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

// The block device a mount's source names, for file systems that report an anonymous device
// number (btrfs): "/dev/sdb1" is sdb1, "/dev/mapper/luks-1234" the dm device of that name.
fs::path DeviceOfSource(const std::string& source, const fs::path& sysfsRoot) {
    constexpr std::string_view kDev = "/dev/";
    constexpr std::string_view kMapper = "/dev/mapper/";
    if (source.rfind(kMapper, 0) == 0) {
        const std::string name = source.substr(kMapper.size());
        if (!IsDeviceName(name))
            return {};
        std::error_code error;
        for (fs::directory_iterator entry(sysfsRoot / "class" / "block", error), end;
             !error && entry != end; entry.increment(error)) {
            if (ReadAttribute(entry->path() / "dm" / "name") == name)
                return DeviceFolder(entry->path(), sysfsRoot);
        }
        return {};
    }
    if (source.rfind(kDev, 0) != 0)
        return {};
    const std::string name = source.substr(kDev.size());
    if (!IsDeviceName(name))
        return {};
    return DeviceFolder(sysfsRoot / "class" / "block" / name, sysfsRoot);
}

BlockDevice Inspect(std::string_view majorMinor, const std::string& source,
                    const fs::path& sysfsRoot) {
    BlockDevice result;
    std::error_code error;
    const fs::path root = fs::canonical(sysfsRoot, error);
    if (error)
        return result;
    // Major 0 is the kernel's anonymous numbers, which sysfs does not list; the file system
    // then names its device in the source field.
    fs::path device;
    if (majorMinor.rfind("0:", 0) == 0) {
        device = DeviceOfSource(source, root);
    } else {
        device = DeviceFolder(root / "dev" / "block" / std::string(majorMinor), root);
    }
    if (device.empty())
        return result;
    result.found = true;
    std::set<fs::path> seen;
    InspectDevice(device, root, 0, seen, result);
    return result;
}

}  // namespace

std::vector<DiscoveredDrive> DiscoverRemovableMedia(std::string_view mountinfo,
                                                    const std::string& sysfsRoot) {
    std::vector<DiscoveredDrive> drives;
    // One letter per medium: a file system mounted a second time, or a folder of it bound
    // elsewhere, is the same medium.
    std::set<std::string> devicesSeen;
    for (const MountEntry& entry : ParseMountTable(mountinfo)) {
        const std::string& majorMinor = entry.majorMinor;
        const std::string& mountPoint = entry.mountPoint;
        const std::string& fsType = entry.fsType;
        if (entry.root != "/" || mountPoint.empty() || mountPoint.front() != '/')
            continue;
        if (devicesSeen.count(majorMinor) != 0)
            continue;

        const BlockDevice device = Inspect(majorMinor, entry.source, sysfsRoot);
        if (!device.found)
            continue;
        const bool optical = device.optical || fsType == "iso9660" || fsType == "udf";
        if (!optical && !device.removable)
            continue;
        devicesSeen.insert(majorMinor);
        drives.push_back(DiscoveredDrive{mountPoint, optical ? DRIVE_CDROM : DRIVE_REMOVABLE});
    }
    return drives;
}

std::vector<DiscoveredDrive> DiscoverRemovableMedia() {
    const std::optional<test_hooks::MountSources> fake = test_hooks::FakeMounts();
    return DiscoverRemovableMedia(ReadMountTable(), fake ? fake->sysfs : std::string("/sys"));
}

}  // namespace platform
