// Media mounted and unmounted while the main window is open: the drive and key-ring lists
// follow by themselves once the window is idle, and no new key is chosen for the user. The
// machine is made up (a sysfs tree and a mountinfo file the test rewrites); the window's
// watch waits on the notifier the test fires, as it waits on poll for the real table.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "main_window_fixture.h"
#include "platform/testing/hooks.h"
#include "support/fake_sysfs.h"
#include "ui/drive_watch.h"

namespace tandrix::test {
namespace {

// The media of the made-up machine, one of each kind the drive table finds.
enum Medium { kUsbStick, kSdCard, kEncryptedStick };

struct MediumInfo {
    const char* label;
    const char* majorMinor;
    const char* fsType;
    const char* source;
    const char* ring;
};

const MediumInfo kMedia[] = {
    {"STICK A", "8:17", "vfat", "/dev/sdb1",
     "Office key\r\nkeys/office.bin\r\nHome key\r\nkeys/home.bin\r\n"},
    {"CARD", "179:1", "exfat", "/dev/mmcblk0p1", "Card key\r\ncard.bin\r\n"},
    // btrfs reports an anonymous device number; its source names the unlocked volume.
    {"SAFE", "0:46", "btrfs", "/dev/mapper/luks-safe", "Safe key\r\nsafe.bin\r\n"},
};

enum class Key { kDrive, kFile, kString };

// What keeps the window busy while the mount table changes.
enum class Busy {
    kNothing,
    kJob,
    // Two changes while the job runs: the medium goes, then comes back with another.
    kJobTwice,
    // The question whether to overwrite the output, answered with "Abort XOR".
    kPrompt,
};

struct WatchCase {
    const char* name;
    std::vector<Medium> before;  // mounted at the opening, in mount order
    Key key;
    int pickDrive;  // the KeyDriveCombo item picked before the change; -1 keeps the first
    Busy busy;
    std::vector<Medium> after;
    // What the window shows once the change is applied.
    std::vector<std::string> drives;
    int driveSelection;
    std::vector<std::string> entries;
    bool goEnabled;
    int keyControl;
    std::string keyText;  // for KeyFileEdit a path below the test's folder, else the text
    int tickedSource;
};

const std::vector<std::string> kStickEntries = {"Office key", "Home key"};
constexpr char kStickKey[] = "media/STICK A/keys/office.bin";

// Columns: name; mounted before; key; drive picked; what is busy; mounted after; then the
// drives, their selection, the entries, the go button, the key's control and text, and the
// ticked source.
// clang-format off
const WatchCase kCases[] = {
    {"a drive added",
     {kUsbStick}, Key::kDrive, -1, Busy::kNothing, {kUsbStick, kSdCard, kEncryptedStick},
     {"D", "E", "F"}, 0, kStickEntries, true, KeyFileEdit, kStickKey, DriveKeyRadio},
    {"the drive of the selected key removed, another left",
     {kUsbStick, kSdCard}, Key::kDrive, -1, Busy::kNothing, {kSdCard},
     {"D"}, -1, {}, false, KeyFileEdit, "", DriveKeyRadio},
    {"the last drive removed",
     {kUsbStick}, Key::kDrive, -1, Busy::kNothing, {},
     {}, -1, {}, false, KeyFileEdit, "", FileKeyRadio},
    {"another drive removed: the selected drive's letter moves",
     {kSdCard, kUsbStick}, Key::kDrive, 1, Busy::kNothing, {kUsbStick},
     {"D"}, 0, kStickEntries, true, KeyFileEdit, kStickKey, DriveKeyRadio},
    {"removed while a job runs: applied after its report",
     {kUsbStick}, Key::kDrive, -1, Busy::kJob, {},
     {}, -1, {}, false, KeyFileEdit, "", FileKeyRadio},
    // The job's report clears its key and input, as after every job; the drive and its
    // entries stay.
    {"removed and mounted again with another while a job runs: the drive is there",
     {kUsbStick}, Key::kDrive, -1, Busy::kJobTwice, {kUsbStick, kSdCard},
     {"D", "E"}, 0, kStickEntries, false, KeyFileEdit, "", DriveKeyRadio},
    {"removed while a prompt is open: applied once it is answered",
     {kUsbStick}, Key::kDrive, -1, Busy::kPrompt, {},
     {}, -1, {}, false, KeyFileEdit, "", FileKeyRadio},
    {"a File key is never touched",
     {kUsbStick}, Key::kFile, -1, Busy::kNothing, {},
     {}, -1, {}, true, KeyFileEdit, "own.bin", FileKeyRadio},
    {"a String key is never touched",
     {kUsbStick, kSdCard}, Key::kString, -1, Busy::kNothing, {kSdCard},
     {"D"}, -1, {}, true, KeyStringEdit, "correct horse", StringKeyRadio},
};
// clang-format on

class MainWindowMountWatchTest : public MainWindowTest {
  public:
    void SetUp() override {
        MainWindowTest::SetUp();
        // The drive table comes from the made-up machine, not from a fixed variable.
        ::unsetenv("TANDRIX_DRIVES");
        test::FakeSysfs sysfs(Path("sys"));
        sysfs.Partition(sysfs.UsbDisk("2-1", "sdb", "8:16"), "sdb1", "8:17");
        sysfs.Partition(sysfs.MmcDisk("SD", "mmcblk0", "179:0"), "mmcblk0p1", "179:1");
        const std::string safe = sysfs.UsbDisk("2-2", "sdc", "8:32");
        sysfs.Mapper("dm-0", "254:0", "luks-safe", {sysfs.Partition(safe, "sdc1", "8:33")});

        for (const MediumInfo& medium : kMedia) {
            const std::string root = std::string("media/") + medium.label;
            WriteBytes(root + "/KeyRing.txt", medium.ring);
        }
        const std::string key(64, '\x42');
        for (const char* file : {"media/STICK A/keys/office.bin", "media/STICK A/keys/home.bin",
                                 "media/CARD/card.bin", "media/SAFE/safe.bin", "own.bin"})
            WriteBytes(file, key);
        mountinfo_ = Path("mountinfo");
        Mount({});
        platform::UseFakeMountsForTesting(mountinfo_, sysfs.root());
    }

    // The mount table with these media mounted, in this order, beside the machine's own disk.
    // Replaced whole, as the kernel's table changes at once for a reader.
    void Mount(const std::vector<Medium>& media) {
        std::string table = test::MountLine(28, "259:2", "/", "ext4", "/dev/nvme0n1p2");
        int id = 40;
        for (const Medium medium : media) {
            const MediumInfo& info = kMedia[medium];
            table += test::MountLine(id++, info.majorMinor, Path("media/") + info.label,
                                     info.fsType, info.source);
        }
        test::WriteBytes(mountinfo_ + ".new", table);
        std::filesystem::rename(mountinfo_ + ".new", mountinfo_);
    }

    std::string ExpectedKeyText(const WatchCase& c) const {
        if (c.keyControl == KeyFileEdit && !c.keyText.empty())
            return Path(c.keyText);
        return c.keyText;
    }

    void ChooseKey(const WatchCase& c) {
        switch (c.key) {
            case Key::kDrive:
                ASSERT_EQ(hl::CheckOf(window_, DriveKeyRadio), platform::BST_CHECKED);
                if (c.pickDrive >= 0) {
                    ASSERT_TRUE(hl::SelectItem(window_, KeyDriveCombo, c.pickDrive));
                }
                break;
            case Key::kFile:
                ASSERT_TRUE(hl::Click(window_, FileKeyRadio));
                ChooseKeyFile(Path("own.bin"));
                break;
            case Key::kString:
                ASSERT_TRUE(hl::Click(window_, ClassicModeRadio));
                ASSERT_TRUE(hl::Click(window_, StringKeyRadio));
                ASSERT_TRUE(hl::Type(window_, KeyStringEdit, "correct horse"));
                break;
        }
        hl::Settle();
        ASSERT_TRUE(hl::IsEnabled(window_, GoButton));
    }

    std::string mountinfo_;
};

TEST_F(MainWindowMountWatchTest, MountedAndUnmountedMediaUpdateTheListsOnceTheWindowIsIdle) {
    for (const WatchCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string hold = Path("hold");
        struct Release {
            ~Release() {
                ::unsetenv("TANDRIX_TEST_JOB_HOLD");
                platform::ReleaseJobHoldsForTest();
            }
        } release;
        // An earlier case's job left its hold behind.
        std::filesystem::remove(hold);
        const bool duringJob = c.busy == Busy::kJob || c.busy == Busy::kJobTwice;
        if (duringJob)
            ::setenv("TANDRIX_TEST_JOB_HOLD", hold.c_str(), 1);
        Mount(c.before);
        Open();
        ASSERT_TRUE(hl::DropFiles(window_, {WriteBytes("docs/a.txt", "the input")}));
        ChooseKey(c);
        // The output goes beside the input; an earlier case's job left it there.
        const std::string output = "docs/XOR a.txt";
        std::filesystem::remove(Path(output));
        const std::vector<std::string> drivesBefore = hl::Items(window_, KeyDriveCombo);
        const std::vector<std::string> entriesBefore = hl::Items(window_, KeyRingCombo);
        if (duringJob) {
            ASSERT_TRUE(hl::Click(window_, GoButton));
            ASSERT_TRUE(WaitUntil([&] { return test::Exists(hold); }));
        }
        if (c.busy == Busy::kPrompt) {
            WriteBytes(output, "keep me");
            ASSERT_TRUE(hl::Click(window_, GoButton));
            ASSERT_EQ(PromptText(), "Output File name already exists.");
        }

        if (c.busy == Busy::kJobTwice) {
            Mount({});
            platform::FireMountWatchForTesting();
            ASSERT_TRUE(WaitUntil([] { return MountChangeWaiting(); }));
        }
        Mount(c.after);
        platform::FireMountWatchForTesting();
        if (c.busy == Busy::kPrompt) {
            ASSERT_TRUE(WaitUntil([] { return MountChangeWaiting(); }));
            hl::Settle();
            EXPECT_EQ(hl::Items(window_, KeyDriveCombo), drivesBefore);
            EXPECT_EQ(hl::Items(window_, KeyRingCombo), entriesBefore);
            AnswerPrompt(2);
        }
        if (duringJob) {
            // The change has reached the window and waits: the job still uses the key.
            ASSERT_TRUE(WaitUntil([] { return MountChangeWaiting(); }));
            hl::Settle();
            EXPECT_EQ(hl::Items(window_, KeyDriveCombo), drivesBefore);
            EXPECT_EQ(hl::Items(window_, KeyRingCombo), entriesBefore);
            platform::ReleaseJobHoldsForTest();
            EXPECT_EQ(FinishJobAndAnswer().rfind("Finished XORing in ", 0), 0u);
        }
        ASSERT_TRUE(WaitUntil([&] {
            return !MountChangeWaiting() && hl::Items(window_, KeyDriveCombo) == c.drives;
        }));
        hl::Settle();

        EXPECT_EQ(hl::Selection(window_, KeyDriveCombo), c.driveSelection);
        EXPECT_EQ(hl::Items(window_, KeyRingCombo), c.entries);
        EXPECT_EQ(hl::IsEnabled(window_, GoButton), c.goEnabled);
        EXPECT_EQ(hl::TextOf(window_, c.keyControl), ExpectedKeyText(c));
        for (const int radio : {DriveKeyRadio, FileKeyRadio, StringKeyRadio}) {
            EXPECT_EQ(hl::CheckOf(window_, radio),
                      radio == c.tickedSource ? platform::BST_CHECKED : platform::BST_UNCHECKED)
                << radio;
        }
        // No prompt came up for any of it.
        EXPECT_EQ(hl::TopDialog(), window_);
        if (c.entries.size() > 1 && c.goEnabled) {
            // The kept drive is read under the letter it has now.
            ASSERT_TRUE(hl::SelectItem(window_, KeyRingCombo, 1));
            EXPECT_EQ(hl::TextOf(window_, KeyFileEdit), Path("media/STICK A/keys/home.bin"));
        }

        ASSERT_TRUE(hl::Click(window_, CloseButton));
        EXPECT_EQ(ClosedStatus(), 0);
        window_ = nullptr;
        test::ResetForNextCase();
        App().programDir = dir_ + "/program/";
    }
}

}  // namespace
}  // namespace tandrix::test
