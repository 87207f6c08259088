// Media are found from the kernel's own records: the mounts from /proc/self/mountinfo, and for
// each mounted block device its place in sysfs (/sys/dev/block/MAJOR:MINOR), which tells
// whether the disk is removable, hangs off a USB bus, or is an optical drive.
#include "platform/drive_discovery.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "platform/drives.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && line[at] == ' ') ++at;
        if (at >= line.size())
            break;
        const std::size_t end = line.find(' ', at);
        const std::size_t stop = end == std::string_view::npos ? line.size() : end;
        fields.push_back(line.substr(at, stop - at));
        at = stop;
    }
    return fields;
}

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

// Whether a device folder, or a folder above it, is a USB device: its "subsystem" link
// names the usb bus.
bool HasUsbAncestor(const fs::path& device, const fs::path& sysfsRoot) {
    for (fs::path at = device; !at.empty() && at != sysfsRoot && at != at.parent_path();
         at = at.parent_path()) {
        std::error_code error;
        const fs::path subsystem = fs::read_symlink(at / "subsystem", error);
        if (!error && subsystem.filename() == "usb")
            return true;
    }
    return false;
}

struct BlockDevice {
    bool found = false;
    bool removable = false;
    bool optical = false;
};

BlockDevice Inspect(std::string_view majorMinor, const fs::path& sysfsRoot) {
    BlockDevice result;
    std::error_code error;
    const fs::path device =
        fs::canonical(sysfsRoot / "dev" / "block" / std::string(majorMinor), error);
    if (error || !IsDirectory(device))
        return result;
    result.found = true;
    // A partition's attributes of interest live with its disk, the folder above it.
    const fs::path disk = Exists(device / "partition") ? device.parent_path() : device;
    result.removable = ReadAttribute(disk / "removable") == "1" ||
                       HasUsbAncestor(disk, fs::canonical(sysfsRoot, error));
    result.optical = disk.filename().string().rfind("sr", 0) == 0;
    return result;
}

}  // namespace

std::string DecodeMountField(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const char a = field[i + 1];
            const char b = field[i + 2];
            const char c = field[i + 3];
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
                out.push_back(static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0')));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

std::vector<DiscoveredDrive> DiscoverRemovableMedia(std::string_view mountinfo,
                                                    const std::string& sysfsRoot) {
    std::vector<DiscoveredDrive> drives;
    // One letter per medium: a file system mounted a second time, or a folder of it bound
    // elsewhere, is the same medium.
    std::set<std::string> devicesSeen;
    std::size_t at = 0;
    while (at < mountinfo.size()) {
        const std::size_t end = mountinfo.find('\n', at);
        const std::size_t stop = end == std::string_view::npos ? mountinfo.size() : end;
        const std::string_view line = mountinfo.substr(at, stop - at);
        at = stop + 1;

        // ID PARENT MAJOR:MINOR ROOT MOUNTPOINT OPTIONS [OPTIONAL...] - FSTYPE SOURCE SUPER
        const std::vector<std::string_view> fields = SplitFields(line);
        if (fields.size() < 7)
            continue;
        std::size_t dash = 6;
        while (dash < fields.size() && fields[dash] != "-") ++dash;
        if (dash + 1 >= fields.size())
            continue;
        const std::string_view majorMinor = fields[2];
        const std::string root = DecodeMountField(fields[3]);
        const std::string mountPoint = DecodeMountField(fields[4]);
        const std::string_view fsType = fields[dash + 1];
        if (root != "/" || mountPoint.empty() || mountPoint.front() != '/')
            continue;
        if (devicesSeen.count(std::string(majorMinor)) != 0)
            continue;

        const BlockDevice device = Inspect(majorMinor, sysfsRoot);
        if (!device.found)
            continue;
        const bool optical = device.optical || fsType == "iso9660" || fsType == "udf";
        if (!optical && !device.removable)
            continue;
        devicesSeen.insert(std::string(majorMinor));
        drives.push_back(DiscoveredDrive{mountPoint, optical ? DRIVE_CDROM : DRIVE_REMOVABLE});
    }
    return drives;
}

std::vector<DiscoveredDrive> DiscoverRemovableMedia() {
    std::ifstream in("/proc/self/mountinfo");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return DiscoverRemovableMedia(text, "/sys");
}

}  // namespace platform
