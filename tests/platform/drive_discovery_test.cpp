#include "platform/drive_discovery.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "platform/drives.h"
#include "support/files.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// A made-up machine's sysfs: block devices under devices/, reached from dev/block/M:m.
class DriveDiscoveryTest : public tandrix::test::ProcessStateTest {
  protected:

    // A block device folder (relative to devices/) with its removable attribute, or a
    // partition of the disk above it; linked from dev/block.
    void Disk(const std::string& path, const std::string& majorMinor, const char* removable) {
        const fs::path folder = fs::path(sysfs_) / "devices" / path;
        fs::create_directories(folder);
        std::ofstream(folder / "removable") << removable << "\n";
        Link(path, majorMinor);
    }
    void Partition(const std::string& path, const std::string& majorMinor) {
        const fs::path folder = fs::path(sysfs_) / "devices" / path;
        fs::create_directories(folder);
        std::ofstream(folder / "partition") << "1\n";
        Link(path, majorMinor);
    }
    void Link(const std::string& path, const std::string& majorMinor) {
        fs::create_directories(fs::path(sysfs_) / "dev" / "block");
        fs::create_symlink(fs::path("../../devices") / path,
                           fs::path(sysfs_) / "dev" / "block" / majorMinor);
    }
    // Marks a device folder as a USB device, as its subsystem link does.
    void Usb(const std::string& path) {
        fs::create_directories(fs::path(sysfs_) / "bus" / "usb");
        const fs::path folder = fs::path(sysfs_) / "devices" / path;
        fs::create_directories(folder);
        fs::create_symlink(fs::relative(fs::path(sysfs_) / "bus" / "usb", folder),
                           folder / "subsystem");
    }

    tandrix::test::TempFolder folder_{"discovery"};
    const std::string sysfs_ = folder_.path();
};

TEST_F(DriveDiscoveryTest, RemovableAndOpticalMediaInMountOrder) {
    const std::string ata = "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda";
    Disk(ata, "8:0", "0");
    Partition(ata + "/sda1", "8:1");
    Partition(ata + "/sda2", "8:2");
    // A USB disk that calls itself fixed: its USB ancestor makes it removable.
    const std::string usb = "pci0000:00/0000:00:14.0/usb2/2-1";
    Usb(usb);
    const std::string stick = usb + "/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb";
    Disk(stick, "8:16", "0");
    Partition(stick + "/sdb1", "8:17");
    // An unpartitioned stick that says it is removable.
    Disk("pci0000:00/0000:00:1d.0/host7/block/sdc", "8:32", "1");
    Disk("pci0000:00/0000:00:17.0/ata2/host1/block/sr0", "11:0", "1");
    const std::string card = "platform/mmc0/mmc0:0001/block/mmcblk0";
    Disk(card, "179:0", "1");
    Partition(card + "/mmcblk0p1", "179:1");
    Disk("virtual/block/loop0", "7:0", "0");
    Disk("virtual/block/loop1", "7:1", "0");
    Disk("virtual/block/zram0", "253:0", "0");

    const std::string mountinfo =
        "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
        "28 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "29 28 8:2 / /home rw shared:2 - ext4 /dev/sda2 rw\n"
        "40 28 8:17 / /media/me/MY\\040STICK rw,nosuid shared:5 master:2 - vfat /dev/sdb1 rw\n"
        "garbage line\n"
        "41 28 11:0 / /media/me/DISC ro - iso9660 /dev/sr0 ro\n"
        "42 28 179:1 / /run/media/me/CARD rw - exfat /dev/mmcblk0p1 rw\n"
        "43 28 7:0 / /mnt/image ro - udf /dev/loop0 ro\n"
        "44 28 7:1 / /snap/core/1 ro - squashfs /dev/loop1 ro\n"
        "45 28 8:17 / /mnt/again rw - vfat /dev/sdb1 rw\n"
        "46 28 8:32 /sub /mnt/bound rw - vfat /dev/sdc rw\n"
        "47 28 8:32 / /media/me/PLAIN rw - vfat /dev/sdc rw\n"
        "48 28 0:50 / /media/me/ram rw - tmpfs tmpfs rw\n"
        "49 28 253:0 / /var/cache rw - ext4 /dev/zram0 rw\n"
        "50 28 9:9 / /media/me/GONE rw - vfat /dev/sdz1 rw";

    const std::vector<DiscoveredDrive> drives = DiscoverRemovableMedia(mountinfo, sysfs_);
    struct Expected {
        std::string mountPoint;
        UINT type;
    };
    const Expected expected[] = {
        {"/media/me/MY STICK", DRIVE_REMOVABLE}, {"/media/me/DISC", DRIVE_CDROM},
        {"/run/media/me/CARD", DRIVE_REMOVABLE}, {"/mnt/image", DRIVE_CDROM},
        {"/media/me/PLAIN", DRIVE_REMOVABLE},
    };
    ASSERT_EQ(drives.size(), std::size(expected));
    for (std::size_t i = 0; i < drives.size(); ++i) {
        EXPECT_EQ(drives[i].mountPoint, expected[i].mountPoint) << i;
        EXPECT_EQ(drives[i].type, expected[i].type) << i;
    }
}

TEST_F(DriveDiscoveryTest, NothingWithoutMediaOrSysfs) {
    EXPECT_TRUE(DiscoverRemovableMedia("", sysfs_).empty());
    EXPECT_TRUE(DiscoverRemovableMedia("40 28 8:17 / /media/x rw - vfat /dev/sdb1 rw\n",
                                       sysfs_ + "/missing")
                    .empty());
}

TEST_F(DriveDiscoveryTest, MountFieldEscapes) {
    const std::pair<std::string, std::string> cases[] = {
        {"/media/me/MY\\040STICK", "/media/me/MY STICK"},
        {"a\\011b\\012c", "a\tb\nc"},
        {"back\\134slash", "back\\slash"},
        {"\\040", " "},
        {"cut\\04", "cut\\04"},
        {"not\\089octal", "not\\089octal"},
        {"plain", "plain"},
    };
    for (const auto& [field, decoded] : cases) EXPECT_EQ(DecodeMountField(field), decoded);
}

TEST_F(DriveDiscoveryTest, ThisMachinesMountsAreReadable) {
    // Whatever media this machine has, each is an absolute mount of a known type.
    for (const DiscoveredDrive& drive : DiscoverRemovableMedia()) {
        EXPECT_EQ(drive.mountPoint.front(), '/');
        EXPECT_TRUE(drive.type == DRIVE_REMOVABLE || drive.type == DRIVE_CDROM);
    }
}

}  // namespace
}  // namespace platform
