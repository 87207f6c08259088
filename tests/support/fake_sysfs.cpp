/*
 * Builds a sysfs tree out of plain folders, files and symbolic links below a root folder, and
 * formats mountinfo lines to go with it. Callers pass device paths relative to devices/, and the
 * makers return such a path, so the result of one call serves as the parent, disk or slave of the
 * next. The disk, partition and mapper makers go through BlockLinks, which makes a device
 * reachable by name and by number. The tree on disk is the only record kept, and links are never
 * replaced, so adding the same device twice throws.
 */
#include "support/fake_sysfs.h"

#include <filesystem>
#include <fstream>
#include <utility>

namespace tandrix::test {

namespace {

namespace fs = std::filesystem;

// The kernel's escapes in mountinfo: blank, tab, line feed and backslash as octal.
std::string EscapeMountField(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
            const auto byte = static_cast<unsigned char>(c);
            out += '\\';
            // A byte becomes three octal digits, from its top two bits, middle three and low
            // three. A blank is 32: 32 >> 6 is 0, (32 >> 3) & 7 is 4 and 32 & 7 is 0, which gives
            // \040.
            out += static_cast<char>('0' + (byte >> 6));
            out += static_cast<char>('0' + ((byte >> 3) & 7));
            out += static_cast<char>('0' + (byte & 7));
        } else {
            out += c;
        }
    }
    return out;
}

void RelativeLink(const fs::path& target, const fs::path& link) {
    fs::create_directories(link.parent_path());
    // The target is worked out from the folder that holds the link, since that is where a relative
    // link is resolved from. From class/block, a device under devices/ therefore starts with
    // ../../devices/.
    fs::create_symlink(fs::relative(target, link.parent_path()), link);
}

}  // namespace

FakeSysfs::FakeSysfs(std::string root) : root_(std::move(root)) {
    // Both link folders exist from the start, so a machine without any block device can still be
    // listed.
    fs::create_directories(fs::path(root_) / "class" / "block");
    fs::create_directories(fs::path(root_) / "dev" / "block");
}

std::string FakeSysfs::BusDevice(const std::string& path, const std::string& bus) {
    const fs::path folder = fs::path(root_) / "devices" / path;
    fs::create_directories(folder);
    fs::create_directories(fs::path(root_) / "bus" / bus);
    RelativeLink(fs::path(root_) / "bus" / bus, folder / "subsystem");
    return path;
}

void FakeSysfs::Attribute(const std::string& path, const std::string& name,
                          const std::string& value) {
    const fs::path folder = fs::path(root_) / "devices" / path;
    fs::create_directories(folder);
    // The temporary stream closes at the end of this statement, so the value is on disk when the
    // call returns. An existing attribute is overwritten.
    std::ofstream(folder / name) << value << "\n";
}

void FakeSysfs::BlockLinks(const std::string& path, const std::string& name,
                           const std::string& majorMinor) {
    const fs::path device = fs::path(root_) / "devices" / path;
    fs::create_directories(device);
    RelativeLink(fs::path(root_) / "class" / "block", device / "subsystem");
    // The "dev" file repeats the number that names the link in dev/block, so the two agree in
    // either direction of lookup.
    std::ofstream(device / "dev") << majorMinor << "\n";
    RelativeLink(device, fs::path(root_) / "class" / "block" / name);
    RelativeLink(device, fs::path(root_) / "dev" / "block" / majorMinor);
}

std::string FakeSysfs::Disk(const std::string& parent, const std::string& name,
                            const std::string& majorMinor, bool removable) {
    const std::string path = parent + "/block/" + name;
    BlockLinks(path, name, majorMinor);
    Attribute(path, "removable", removable ? "1" : "0");
    return path;
}

std::string FakeSysfs::Partition(const std::string& disk, const std::string& name,
                                 const std::string& majorMinor) {
    const std::string path = disk + "/" + name;
    BlockLinks(path, name, majorMinor);
    Attribute(path, "partition", "1");
    return path;
}

std::string FakeSysfs::UsbDisk(const std::string& port, const std::string& name,
                               const std::string& majorMinor) {
    // Port "2-1" and name "sdb" give usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb below
    // the PCI host. The device and its interface both get a subsystem link to bus/usb, while the
    // SCSI folders between them and the disk get none.
    const std::string device = BusDevice("pci0000:00/0000:00:14.0/usb2/" + port, "usb");
    const std::string iface = BusDevice(device + "/" + port + ":1.0", "usb");
    return Disk(iface + "/host6/target6:0:0/6:0:0:0", name, majorMinor, false);
}

std::string FakeSysfs::MmcDisk(const std::string& type, const std::string& name,
                               const std::string& majorMinor) {
    const std::string card =
        BusDevice("pci0000:00/0000:00:1c.0/0000:02:00.0/mmc_host/mmc0/mmc0:aaaa", "mmc");
    // The type belongs to the card's folder, two levels above the disk's own. That folder is
    // fixed, so one tree holds at most one such card.
    Attribute(card, "type", type);
    return Disk(card, name, majorMinor, false);
}

std::string FakeSysfs::Mapper(const std::string& name, const std::string& majorMinor,
                              const std::string& dmName, const std::vector<std::string>& slaves) {
    const std::string path = "virtual/block/" + name;
    BlockLinks(path, name, majorMinor);
    Attribute(path, "removable", "0");
    Attribute(path + "/dm", "name", dmName);
    const fs::path device = fs::path(root_) / "devices" / path;
    fs::create_directories(device / "slaves");
    for (const std::string& slave : slaves) {
        const fs::path target = fs::path(root_) / "devices" / slave;
        // The link is named after the last part of the slave's path: a slave ending in
        // block/sdb/sdb1 appears as slaves/sdb1.
        RelativeLink(target, device / "slaves" / target.filename());
        // The device below names the one above it in holders/.
        RelativeLink(device, target / "holders" / name);
    }
    return path;
}

std::string MountLine(int id, const std::string& majorMinor, const std::string& mountPoint,
                      const std::string& fsType, const std::string& source) {
    // Id 40, "8:17", "/media/my stick", "vfat" and "/dev/sdb1" give "40 28 8:17 /
    // /media/my\040stick rw,nosuid,nodev,relatime shared:40 - vfat /dev/sdb1 rw". Escaping keeps a
    // blank in a name from splitting its field.
    return std::to_string(id) + " 28 " + majorMinor + " / " + EscapeMountField(mountPoint) +
           " rw,nosuid,nodev,relatime shared:" + std::to_string(id) + " - " + fsType + " " +
           EscapeMountField(source) + " rw\n";
}

}  // namespace tandrix::test
