// A made-up machine's sysfs, laid out as the kernel lays it out, and its mount table: the
// drive discovery reads both (platform/drive_discovery.h).
//
// Devices live under devices/; each block device is linked from class/block/NAME and
// dev/block/MAJOR:MINOR (links such as ../../devices/pci0000:00/.../block/sdb/sdb1), a
// partition lies in its disk's folder, a device-mapper device under devices/virtual/block
// lists the devices it is built on in slaves/, and a device on a bus has a "subsystem" link
// to bus/NAME.
#pragma once

#include <string>
#include <vector>

namespace tandrix::test {

class FakeSysfs {
  public:
    explicit FakeSysfs(std::string root);

    const std::string& root() const { return root_; }

    // A device folder (path below devices/) on a bus: its subsystem link names bus/<bus>.
    // Answers the path.
    std::string BusDevice(const std::string& path, const std::string& bus);
    // An attribute file of a device folder.
    void Attribute(const std::string& path, const std::string& name, const std::string& value);
    // A whole disk <parent>/block/<name>, with its removable attribute. Answers its path.
    std::string Disk(const std::string& parent, const std::string& name,
                     const std::string& majorMinor, bool removable);
    // A partition in a disk's folder. Answers its path.
    std::string Partition(const std::string& disk, const std::string& name,
                          const std::string& majorMinor);
    // A disk that calls itself fixed (removable 0) on port <port> ("2-1") of a USB bus, as
    // sticks do: SCSI over a USB interface. Answers its path.
    std::string UsbDisk(const std::string& port, const std::string& name,
                        const std::string& majorMinor);
    // The disk of a card of this type ("SD", or "MMC" for eMMC) in the reader of a PCI MMC
    // host; removable 0, as the kernel has it for every mmcblk device. Answers its path.
    std::string MmcDisk(const std::string& type, const std::string& name,
                        const std::string& majorMinor);
    // A device-mapper device virtual/block/<name> called dmName (/dev/mapper/<dmName>), built on
    // the devices at these paths. Answers its path.
    std::string Mapper(const std::string& name, const std::string& majorMinor,
                       const std::string& dmName, const std::vector<std::string>& slaves);

  private:
    void BlockLinks(const std::string& path, const std::string& name,
                    const std::string& majorMinor);

    std::string root_;
};

// One line of /proc/self/mountinfo for a mount of the whole file system; mountPoint and source
// are written as the kernel escapes them (a blank as \040).
std::string MountLine(int id, const std::string& majorMinor, const std::string& mountPoint,
                      const std::string& fsType, const std::string& source);

}  // namespace tandrix::test
