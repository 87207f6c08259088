/*
 * Builds made-up sysfs trees, pairs them with mountinfo text and compares what
 * DiscoverRemovableMedia finds with the expected mount points and drive types, in order. A mount
 * is tied to its device by number or, for btrfs, by its source name, and the device's place in the
 * tree then decides whether it is removable. The tree has to be built before discovery runs on it.
 * The last test leaves out both inputs and takes the machine it runs on.
 */
#include "platform/drive_discovery.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/drives.h"
#include "support/fake_sysfs.h"
#include "support/files.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

class DriveDiscoveryTest : public tandrix::test::ProcessStateTest {
  protected:
    // Must stay declared before sysfs_, which is initialised from its path; members are
    // initialised in order of declaration.
    tandrix::test::TempFolder folder_{"discovery"};
    const std::string sysfs_ = folder_.path();
};

using tandrix::test::FakeSysfs;
using tandrix::test::MountLine;

// The fixed disk that the internal cases share: no USB ancestor and the removable flag off. The
// returned device folder serves as the parent for its partitions.
std::string InternalNvme(FakeSysfs& sysfs) {
    return sysfs.Disk("pci0000:00/0000:00:1d.0/0000:03:00.0/nvme/nvme0", "nvme0n1", "259:0", false);
}

TEST_F(DriveDiscoveryTest, RemovableAndOpticalMediaInMountOrder) {
    FakeSysfs sysfs(sysfs_);
    const std::string ata =
        sysfs.Disk("pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0", "sda", "8:0", false);
    sysfs.Partition(ata, "sda1", "8:1");
    sysfs.Partition(ata, "sda2", "8:2");
    // A USB disk that calls itself fixed: its USB ancestor makes it removable.
    sysfs.Partition(sysfs.UsbDisk("2-1", "sdb", "8:16"), "sdb1", "8:17");
    // An unpartitioned stick that says it is removable.
    sysfs.Disk("pci0000:00/0000:00:1d.0/host7", "sdc", "8:32", true);
    // An optical drive also says it is removable, yet it must be reported as DRIVE_CDROM.
    sysfs.Disk("pci0000:00/0000:00:17.0/ata2/host1", "sr0", "11:0", true);
    // An SD card in a built-in reader: the kernel never sets removable for mmcblk devices,
    // it is the card on the MMC bus that makes it removable.
    sysfs.Partition(sysfs.MmcDisk("SD", "mmcblk0", "179:0"), "mmcblk0p1", "179:1");
    // Virtual devices have no hardware above them, so the mounted file system tells them apart:
    // loop0 carries udf, a disc format, and counts as a disc, while squashfs on loop1 and ext4 on
    // zram0 are left out.
    sysfs.Disk("virtual", "loop0", "7:0", false);
    sysfs.Disk("virtual", "loop1", "7:1", false);
    sysfs.Disk("virtual", "zram0", "253:0", false);

    // The fields between the mount options and the lone dash vary in number, from none to two
    // here, so the file system and source can only be found after the dash. The second mount of
    // 8:17 is dropped as a repeat. Mount 46 shows only the folder /sub of 8:32 and is passed over,
    // but that must not use up the device: mount 47 shows its root and is found. No device 9:9
    // exists in the tree.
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
    // Fatal, because the loop below indexes expected by the number of drives found.
    ASSERT_EQ(drives.size(), std::size(expected));
    for (std::size_t i = 0; i < drives.size(); ++i) {
        EXPECT_EQ(drives[i].mountPoint, expected[i].mountPoint) << i;
        EXPECT_EQ(drives[i].type, expected[i].type) << i;
    }
}

// One made-up machine per case, built as the kernel lays out sysfs, with the mounts that
// name its devices and the media that must be found among them.
struct MachineCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture; each gets what it
    // needs from the tree it is passed.
    void (*build)(tandrix::test::FakeSysfs& sysfs);
    std::string mountinfo;
    // Mount points and types in mount order; empty when the machine has nothing removable.
    std::vector<std::pair<std::string, UINT>> found;
};

const MachineCase kMachines[] = {
    {"an unlocked encrypted USB stick",
     [](FakeSysfs& sysfs) {
         const std::string disk = sysfs.UsbDisk("2-1", "sdb", "8:16");
         // The mount names only 254:0, which has no hardware above it. What makes it removable is
         // found through its slave: dm-0 leads to sdb1, then sdb, then the USB device.
         sysfs.Mapper("dm-0", "254:0", "luks-1111", {sysfs.Partition(disk, "sdb1", "8:17")});
     },
     MountLine(40, "254:0", "/media/me/SECRET", "ext4", "/dev/mapper/luks-1111"),
     {{"/media/me/SECRET", DRIVE_REMOVABLE}}},
    {"a logical volume on an encrypted removable disk",
     [](FakeSysfs& sysfs) {
         const std::string disk = sysfs.Disk(
             "pci0000:00/0000:00:17.0/ata3/host2/target2:0:0/2:0:0:0", "sdc", "8:32", true);
         const std::string luks =
             sysfs.Mapper("dm-0", "254:0", "luks-2222", {sysfs.Partition(disk, "sdc1", "8:33")});
         // Two mapper layers, so one step down is not enough: dm-1 leads to dm-0, then sdc1, then
         // sdc. No USB here; the disk's own removable flag decides.
         sysfs.Mapper("dm-1", "254:1", "vault-keys", {luks});
     },
     MountLine(41, "254:1", "/media/me/VAULT", "ext4", "/dev/mapper/vault-keys"),
     {{"/media/me/VAULT", DRIVE_REMOVABLE}}},
    {"an encrypted internal disk",
     [](FakeSysfs& sysfs) {
         // The same mapping as on the stick, but it ends at a fixed disk, so being a mapper device
         // alone must not count as removable.
         sysfs.Mapper("dm-0", "254:0", "luks-3333",
                      {sysfs.Partition(InternalNvme(sysfs), "nvme0n1p3", "259:3")});
     },
     MountLine(42, "254:0", "/home", "ext4", "/dev/mapper/luks-3333"),
     {}},
    {"an SD card in a built-in reader",
     [](FakeSysfs& sysfs) {
         sysfs.Partition(sysfs.MmcDisk("SD", "mmcblk0", "179:0"), "mmcblk0p1", "179:1");
     },
     MountLine(43, "179:1", "/run/media/me/CARD", "exfat", "/dev/mmcblk0p1"),
     {{"/run/media/me/CARD", DRIVE_REMOVABLE}}},
    {"eMMC soldered onto the board",
     [](FakeSysfs& sysfs) {
         // Differs from the SD card above in the card type given to MmcDisk; the block device name
         // is the same, so mmcblk alone proves nothing.
         sysfs.Partition(sysfs.MmcDisk("MMC", "mmcblk0", "179:0"), "mmcblk0p2", "179:2");
     },
     MountLine(44, "179:2", "/data", "ext4", "/dev/mmcblk0p2"),
     {}},
    {"a card behind an SDIO function",
     [](FakeSysfs& sysfs) {
         // The disk itself says it is fixed; the SDIO function above it is what makes it
         // removable.
         const std::string function =
             sysfs.BusDevice("platform/sdhci.1/mmc_host/mmc1/mmc1:0001/mmc1:0001:1", "sdio");
         sysfs.Disk(function, "mmcblk1", "179:8", false);
     },
     MountLine(45, "179:8", "/media/me/SDIO", "vfat", "/dev/mmcblk1"),
     {{"/media/me/SDIO", DRIVE_REMOVABLE}}},
    {"btrfs on a USB stick, on an anonymous device number",
     [](FakeSysfs& sysfs) { sysfs.Partition(sysfs.UsbDisk("2-1", "sdd", "8:48"), "sdd1", "8:49"); },
     MountLine(46, "0:45", "/media/me/BTR", "btrfs", "/dev/sdd1"),
     {{"/media/me/BTR", DRIVE_REMOVABLE}}},
    {"btrfs on an unlocked encrypted USB stick",
     [](FakeSysfs& sysfs) {
         const std::string disk = sysfs.UsbDisk("2-1", "sdd", "8:48");
         // Btrfs mounts carry an anonymous number, here 0:46, that matches no block device. The
         // source has to be matched to dm-2 by its mapper name, and from there the slave leads to
         // the stick.
         sysfs.Mapper("dm-2", "254:2", "luks-4444", {sysfs.Partition(disk, "sdd2", "8:50")});
     },
     MountLine(47, "0:46", "/media/me/BTR\040SAFE", "btrfs", "/dev/mapper/luks-4444"),
     {{"/media/me/BTR\040SAFE", DRIVE_REMOVABLE}}},
    {"btrfs on the internal disk",
     [](FakeSysfs& sysfs) { sysfs.Partition(InternalNvme(sysfs), "nvme0n1p2", "259:2"); },
     MountLine(48, "0:47", "/", "btrfs", "/dev/nvme0n1p2") +
         MountLine(49, "0:47", "/home", "btrfs", "/dev/nvme0n1p2"),
     {}},
    {"names from outside are names, never commands or paths out of sysfs",
     [](FakeSysfs& sysfs) { sysfs.Partition(sysfs.UsbDisk("2-1", "sde", "8:64"), "sde1", "8:65"); },
     MountLine(50, "8:65", "/media/me/$(touch pwned);`touch pwned` x", "vfat", "/dev/sde1") +
         MountLine(51, "0:48", "/media/me/UP", "btrfs", "/dev/../class/block/sde1") +
         MountLine(52, "0:49", "/media/me/MAPPER", "btrfs", "/dev/mapper/../../sde1") +
         MountLine(53, "0:50", "/media/me/DOT", "btrfs", "/dev/..") +
         MountLine(54, "0:51", "/media/me/CMD", "btrfs", "$(touch pwned)"),
     {{"/media/me/$(touch pwned);`touch pwned` x", DRIVE_REMOVABLE}}},
    {"device numbers and slave links that lead out of sysfs are not followed",
     [](FakeSysfs& sysfs) {
         // A folder beside the sysfs tree that would pass for a removable disk.
         sysfs.Attribute("../../outside", "removable", "1");
         // The slave names the same relative path as the attribute set above, so following it
         // would reach a folder marked removable. The first mount tries the same with its device
         // number.
         sysfs.Mapper("dm-0", "254:0", "luks-5555", {"../../outside"});
     },
     MountLine(55, "../../../outside", "/media/me/NUMBER", "vfat", "/dev/sdz1") +
         MountLine(56, "254:0", "/media/me/SLAVE", "ext4", "/dev/mapper/luks-5555"),
     {}},
};

TEST_F(DriveDiscoveryTest, MediaOfEveryKindAreFoundOnMachinesAsTheKernelLaysThemOut) {
    int number = 0;
    for (const MachineCase& machine : kMachines) {
        SCOPED_TRACE(machine.name);
        // A folder for each machine, machine0, machine1 and so on, because the cases reuse device
        // names and numbers such as 254:0 and would otherwise see each other's devices.
        FakeSysfs sysfs(folder_.Path("machine" + std::to_string(number++)));
        machine.build(sysfs);
        const std::vector<DiscoveredDrive> drives =
            DiscoverRemovableMedia(machine.mountinfo, sysfs.root());
        ASSERT_EQ(drives.size(), machine.found.size());
        for (std::size_t i = 0; i < drives.size(); ++i) {
            EXPECT_EQ(drives[i].mountPoint, DecodeMountField(machine.found[i].first));
            EXPECT_EQ(drives[i].type, machine.found[i].second);
        }
    }
    // Had a mount name or source been run by a shell, touch would have left this file, in the
    // working folder or in the test's own.
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists(folder_.Path("pwned")));
}

TEST_F(DriveDiscoveryTest, NothingWithoutMediaOrSysfs) {
    // sysfs_ is there but empty in this test; the second call has a well-formed mount and no sysfs
    // folder at all. Both must give an empty list.
    EXPECT_TRUE(DiscoverRemovableMedia("", sysfs_).empty());
    EXPECT_TRUE(DiscoverRemovableMedia("40 28 8:17 / /media/x rw - vfat /dev/sdb1 rw\n",
                                       sysfs_ + "/missing")
                    .empty());
}

TEST_F(DriveDiscoveryTest, MountFieldEscapes) {
    // An escape is a backslash and exactly three octal digits: \040 is 4 * 8 = 32, a space, and
    // \134 is 64 + 24 + 4 = 92, the backslash itself. One cut short, or with an 8 or 9 in it,
    // stays as it was written.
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

// What is found depends on the machine, so no count is expected; with no media mounted the loop
// has nothing to check and the test passes.
TEST_F(DriveDiscoveryTest, ThisMachinesMountsAreReadable) {
    // Whatever media this machine has, each is an absolute mount of a known type.
    for (const DiscoveredDrive& drive : DiscoverRemovableMedia()) {
        EXPECT_EQ(drive.mountPoint.front(), '/');
        EXPECT_TRUE(drive.type == DRIVE_REMOVABLE || drive.type == DRIVE_CDROM);
    }
}

}  // namespace
}  // namespace platform
