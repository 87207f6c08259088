// Which medium a folder is on, from a made-up mount table and by-uuid folder: a stick is the
// same medium at whatever mount point it comes back, by its file system's UUID, and another
// stick at the same mount point is not.
#include "platform/volume_identity.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/fault_injection.h"
#include "support/files.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Sets up a small device tree, by-uuid links and mount points in a temporary folder and describes
// them in a mount table built as text, so no real mount is needed. The cases hand the table and
// the by-uuid folder to VolumeOf, which goes from a folder to its medium, and to FolderOnVolume
// and LookForFolderOnVolume, which go from a medium back to a folder. Table and Line build the
// text, and Link changes which device a UUID names.
class VolumeIdentityTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* folder : {"dev", "by-uuid", "media/stick/keys", "media/other", "run/user"})
            fs::create_directories(root_ + "/" + folder);
        for (const char* device : {"sda1", "sdb1", "sdc1"})
            tandrix::test::WriteBytes(Dev(device), "");
        // sdc1 gets no link here, so it serves as the device without a UUID and as the other
        // stick.
        Link("0a1b2c3d-root", "sda1");
        Link("1234-ABCD", "sdb1");
    }
    std::string Dev(const std::string& name) const { return root_ + "/dev/" + name; }
    // A by-uuid link as udev makes them: relative, into the device folder.
    void Link(const std::string& uuid, const std::string& device) const {
        // create_symlink fails on a name that is already taken, so the old link goes first.
        // Removing a link that is not there is no error.
        fs::remove(byUuid_ + "/" + uuid);
        fs::create_symlink("../dev/" + device, byUuid_ + "/" + uuid);
    }
    // One line in the layout of Linux's mountinfo. Line(3, "/", stick_, "vfat", Dev("sdb1")) gives
    // "3 1 8:3 / <stick_> rw,relatime shared:1 - vfat <root_>/dev/sdb1 rw".
    std::string Line(int id, const std::string& root, const std::string& mountPoint,
                     const std::string& fsType, const std::string& source) const {
        return std::to_string(id) + " 1 8:" + std::to_string(id) + " " + root + " " + mountPoint +
               " rw,relatime shared:1 - " + fsType + " " + source + " rw\n";
    }
    // The machine's root on sda1, the test's folder a tmpfs on it, and what the case adds.
    std::string Table(const std::string& more) const {
        // The added lines come last, so a stick's mount follows the mounts it lies on, as it would
        // after plugging it in.
        return Line(1, "/", "/", "ext4", Dev("sda1")) + Line(2, "/", root_, "tmpfs", "tmpfs") +
               more;
    }

    tandrix::test::TempFolder folder_{"volume"};
    // Members are initialised in the order declared, so folder_ must stay above root_, and root_
    // above the two paths built from it. The canonical form matters because the expected mount
    // points are compared as plain strings.
    const std::string root_ = fs::canonical(folder_.path()).string();
    const std::string byUuid_ = root_ + "/by-uuid";
    const std::string stick_ = root_ + "/media/stick";
};

TEST_F(VolumeIdentityTest, AFolderIsKnownByItsFileSystemsUuidAndItsPathInIt) {
    struct Case {
        const char* name;
        std::string table;
        std::string folder;
        VolumeIdentity want;
    };
    // For the bound folder, the mount shows "/backup" at stick_, so stick_ + "/keys" is
    // "/backup/keys" on the medium. With two mounts at one point, the later line wins: sdb1 over
    // sdc1.
    const Case cases[] = {
        {"the stick's own root",
         Table(Line(3, "/", stick_, "vfat", Dev("sdb1"))),
         stick_,
         {"1234-ABCD", "/", stick_, "vfat"}},
        {"a folder on the stick",
         Table(Line(3, "/", stick_, "vfat", Dev("sdb1"))),
         stick_ + "/keys",
         {"1234-ABCD", "/keys", stick_, "vfat"}},
        {"a folder of the stick bound elsewhere",
         Table(Line(3, "/backup", stick_, "ext4", Dev("sdb1"))),
         stick_ + "/keys",
         {"1234-ABCD", "/backup/keys", stick_, "ext4"}},
        {"the path given through a link",
         Table(Line(3, "/", stick_, "vfat", Dev("sdb1"))),
         root_ + "/media/../media/stick/keys",
         {"1234-ABCD", "/keys", stick_, "vfat"}},
        {"a stick mounted over another",
         Table(Line(3, "/", stick_, "vfat", Dev("sdc1")) +
               Line(4, "/", stick_, "vfat", Dev("sdb1"))),
         stick_,
         {"1234-ABCD", "/", stick_, "vfat"}},
        {"a file system without a UUID",
         Table(""),
         stick_ + "/keys",
         {"", "/media/stick/keys", root_, "tmpfs"}},
        {"a device without a by-uuid link",
         Table(Line(3, "/", stick_, "vfat", Dev("sdc1"))),
         stick_,
         {"", "/", stick_, "vfat"}},
        {"a folder that does not exist", Table(""), root_ + "/nowhere", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VolumeIdentity got = VolumeOf(c.folder, c.table, byUuid_);
        EXPECT_EQ(got.uuid, c.want.uuid);
        // The path is compared where a UUID goes with it, or where no mount is wanted at all. The
        // two mounted cases without a UUID leave it open.
        if (!c.want.uuid.empty() || c.want.mountPoint.empty()) {
            EXPECT_EQ(got.pathInVolume, c.want.pathInVolume);
        }
        EXPECT_EQ(got.mountPoint, c.want.mountPoint);
        EXPECT_EQ(got.fsType, c.want.fsType);
    }
}

TEST_F(VolumeIdentityTest, AFolderIsFoundWhereverItsMediumIsMountedNow) {
    const std::string back = root_ + "/media/other";
    fs::create_directories(back + "/keys");
    struct Case {
        const char* name;
        std::string table;
        const char* relink = nullptr;  // the device the stick's UUID names now
        std::string pathInVolume = "/keys";
        std::string want;
    };
    // The bound cases work the mount's root backwards: "/backup/keys" less "/backup" leaves
    // "/keys" below the mount point, while a mount of "/photos" cannot reach "/keys" at all.
    const Case cases[] = {
        {"where it was", Table(Line(3, "/", stick_, "vfat", Dev("sdb1"))), nullptr, "/keys",
         stick_ + "/keys"},
        {"back as another device at another mount point",
         Table(Line(3, "/", back, "vfat", Dev("sdc1"))), "sdc1", "/keys", back + "/keys"},
        {"its own root", Table(Line(3, "/", back, "vfat", Dev("sdb1"))), nullptr, "/", back},
        {"not mounted, its mount point left", Table(""), nullptr, "/keys", ""},
        {"another stick at its mount point", Table(Line(3, "/", stick_, "vfat", Dev("sdc1"))),
         nullptr, "/keys", ""},
        {"mounted, but the folder is not on it", Table(Line(3, "/", stick_, "vfat", Dev("sdb1"))),
         nullptr, "/gone", ""},
        {"only another of its folders bound",
         Table(Line(3, "/photos", stick_, "vfat", Dev("sdb1"))), nullptr, "/keys", ""},
        {"a bound folder above it", Table(Line(3, "/backup", back, "vfat", Dev("sdb1"))), nullptr,
         "/backup/keys", back + "/keys"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set afresh for each case, so the link to sdc1 from one case does not carry over into the
        // next.
        Link("1234-ABCD", c.relink != nullptr ? c.relink : "sdb1");
        EXPECT_EQ(FolderOnVolume("1234-ABCD", c.pathInVolume, c.table, byUuid_), c.want);
    }
    // Neither text is a usable UUID, yet joined to the by-uuid folder both would name something
    // that exists: the device folder and the by-uuid folder itself. The answer has to be empty.
    EXPECT_EQ(FolderOnVolume("../dev", "/", Table(""), byUuid_), "");
    EXPECT_EQ(FolderOnVolume("", "/", Table(""), byUuid_), "");
}

// A folder that is on the medium but cannot be looked at (a medium that fails to read, a
// folder that may not be searched) is not "not mounted": the look says so, with its reason.
TEST_F(VolumeIdentityTest, AFolderThatCannotBeLookedAtIsNoMediumGone) {
    const std::string table = Table(Line(3, "/", stick_, "vfat", Dev("sdb1")));
    for (const int error : {EIO, EACCES}) {
        SCOPED_TRACE(std::strerror(error));
        faults::FailLooksUnder(stick_ + "/keys", error);
        const VolumeFolder found = LookForFolderOnVolume("1234-ABCD", "/keys", table, byUuid_);
        // Reset comes before the checks, so the fault is gone for the next error and for the looks
        // after the loop.
        faults::Reset();
        EXPECT_EQ(found.folder, "");
        EXPECT_TRUE(found.cannotLook);
        EXPECT_EQ(found.reason, std::strerror(error));
    }
    // The same look succeeds once the fault is gone, and a folder that is simply missing does not
    // count as one that cannot be looked at.
    const VolumeFolder found = LookForFolderOnVolume("1234-ABCD", "/keys", table, byUuid_);
    EXPECT_EQ(found.folder, stick_ + "/keys");
    EXPECT_FALSE(found.cannotLook);
    EXPECT_FALSE(LookForFolderOnVolume("1234-ABCD", "/gone", table, byUuid_).cannotLook);
}

}  // namespace
}  // namespace platform
