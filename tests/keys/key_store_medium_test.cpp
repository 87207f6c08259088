// A take's key file on a medium that goes away, in a made-up mount table: a stick unmounted
// (its mount point folder left), back at another mount point, or another stick in its place.
// Only a key file missing on the same medium counts as removed; until that medium is back,
// the store waits and says so, and every byte ends in exactly one of the store or a key.
#include <errno.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "keys/key_store.h"
#include "keys/key_store_journal.h"
#include "keys/staged_take_journal.h"
#include "keys_fixture.h"
#include "platform/fault_injection.h"
#include "platform/testing/hooks.h"
#include "ui/app_state.h"
#include "ui/key_store_presenter.h"

namespace tandrix {
namespace {

namespace fs = std::filesystem;
using test::KeysTest;

// A take of a 1,024-byte key (for an input of 1,000 bytes) as the window makes one:
// KeyFile.txt in folder, replaced.
KeyTake TakeKeyInto(const std::string& folder) {
    KeyTakeRequest request;
    request.folder = folder;
    request.dataLength = 1000;
    request.acceptSmall = true;
    request.replace = true;
    return TakeKey(App(), request);
}

class KeyStoreMediumTest : public KeysTest {
  protected:
    void SetUp() override {
        KeysTest::SetUp();
        fs::create_directories(appData_ + "/Orvantek/Random");
        fs::permissions(appData_ + "/Orvantek/Random", fs::perms::owner_all);
        for (const char* folder : {"dev", "by-uuid", "sys", "media", "away"})
            fs::create_directories(Path(folder));
        for (const char* device : {"sdb1", "sdc1"}) WriteBytes(Path("dev/") + device, "");
        Link(kStick, "sdb1");
        Link(kOtherStick, "sdc1");
        platform::UseFakeMountsForTesting(Path("mountinfo"), Path("sys"), Path("by-uuid"));
    }
    void TearDown() override {
        platform::UseFakeMountsForTesting("", "");
        platform::faults::Reset();
        ::unsetenv("TANDRIX_TEST_NO_COLLAPSE");
        KeysTest::TearDown();
    }

    void Link(const std::string& uuid, const std::string& device) const {
        fs::remove(Path("by-uuid/") + uuid);
        fs::create_symlink("../dev/" + device, Path("by-uuid/") + uuid);
    }
    // The mount table: the test's folder on a file system without a UUID, and what is mounted
    // below it: mount point and device, by its name under dev/.
    void Mount(const std::vector<std::pair<std::string, std::string>>& media) const {
        std::string table = "20 1 0:30 / " + root_ + " rw - tmpfs tmpfs rw\n";
        int id = 21;
        for (const auto& [point, device] : media)
            table += std::to_string(id++) + " 20 8:17 / " + point + " rw - vfat " + Path("dev/") +
                     device + " rw\n";
        WriteBytes(Path("mountinfo"), table);
    }
    // Takes the stick out: its files go with it, its mount point folder stays, empty.
    void Unplug() const {
        fs::rename(stick_, Path("away/stick"));
        fs::create_directories(stick_);
        Mount({});
    }
    // The stick goes, its waiting key is dropped for good (the store keeps the bytes after the
    // key, the journal goes), and the stick comes back to a check that has nothing to say.
    void DiscardWhileUnpluggedThenPlugIn() const {
        Unplug();
        const StagedDiscard discard = DiscardStagedKey(App(), stick_);
        EXPECT_TRUE(discard.discarded);
        EXPECT_EQ(discard.state.status, KeyStoreStatus::kReady);
        EXPECT_EQ(discard.state.level, store_.size() - 1024);
        EXPECT_TRUE(ReadBytes(KeyStorePath()) == store_.substr(1024));
        EXPECT_FALSE(Exists(store::JournalPath()));

        PlugIn(stick_, "sdb1");
        ::testing::internal::CaptureStderr();
        CheckKeyStore(nullptr);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    }
    // The stick back with its files, at point.
    void PlugIn(const std::string& point, const std::string& device) const {
        fs::remove_all(point);
        fs::rename(Path("away/stick"), point);
        Mount({{point, device}});
    }

    // The journal of a take of the store's first 1,024 bytes into KeyFile.txt on the stick,
    // staged, with the stick's medium recorded.
    store::Journal StagedJournalOnTheStick() const {
        store::Journal journal = test::StagedTakeJournal(stick_, store_.size(), 1024);
        store::RecordMediumOf(journal);
        return journal;
    }

    // The store, and a take from it into the stick as a take leaves it when it could not be
    // finished: its key staged beside KeyFile.txt, the store not cut yet.
    void StagedTakeOnTheStick() {
        test::ResetForNextCase();
        fs::remove_all(Path("media"));
        fs::remove_all(Path("away"));
        fs::remove_all(Path("next"));
        fs::create_directories(stick_);
        fs::create_directories(Path("away"));
        Mount({{stick_, "sdb1"}});
        WriteBytes(KeyStorePath(), store_);
        const store::Journal journal = StagedJournalOnTheStick();
        ASSERT_EQ(journal.volume, kStick);
        ASSERT_EQ(journal.volumePath, "/");
        WriteBytes(journal.temporary, store_.substr(0, 1024));
        ASSERT_TRUE(store::WriteJournal(journal));
    }
    // The same take after it found KeyFile.txt taken by a file of someone else's: the store
    // cut, wentBack bytes of the key appended to its end so far, the key still on the stick.
    void GivingBackOnTheStick(std::size_t wentBack) {
        StagedTakeOnTheStick();
        store::Journal journal = StagedJournalOnTheStick();
        journal.givingBack = true;
        journal.replace = false;
        ASSERT_TRUE(store::WriteJournal(journal));
        WriteBytes(KeyStorePath(), store_.substr(1024) + store_.substr(0, wentBack));
        WriteBytes(journal.target, kTheirs);
    }

    std::string WaitingText() const {
        return "A key file taken from the KeyStore waits to be finished in \"" + stick_ +
               "\", which cannot be reached. The KeyStore is left as it is until that folder "
               "is back.\n";
    }
    // Every KeyFile.txt below the test's folder.
    std::vector<std::string> KeyFiles() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(dir_))
            if (entry.path().filename() == "KeyFile.txt")
                found.push_back(entry.path().string());
        return found;
    }
    // The store and the keys handed out, in the order they were cut, are the store as it was:
    // no byte lost, none twice.
    void ExpectEveryByteOnce(const std::vector<std::string>& keys) const {
        std::string all;
        for (const std::string& key : keys) all += ReadBytes(key);
        all += ReadBytes(KeyStorePath());
        EXPECT_TRUE(all == store_) << "the keys and the store are not the store as it was";
    }
    // One more take, into a folder of the test's own: it begins with the byte after every key
    // handed out before.
    std::string NextKey(const std::string& folder) const {
        fs::create_directories(folder);
        const KeyTake take = TakeKeyInto(folder);
        EXPECT_EQ(take.result, KeyTakeResult::kTaken);
        return take.keyPath;
    }

    static constexpr char kStick[] = "1234-ABCD";
    static constexpr char kTheirs[] = "a KeyFile.txt made by someone else";
    static constexpr char kOtherStick[] = "5678-EF01";
    const std::string root_ = fs::canonical(dir_).string();
    const std::string stick_ = root_ + "/media/stick";
    const std::string store_ = Pattern(8192, 31);
};

TEST_F(KeyStoreMediumTest, AKeyOnAMediumThatIsGoneWaitsForThatMedium) {
    const std::string other = root_ + "/media/other";
    struct Case {
        const char* name;
        std::function<void()> meanwhile;
        bool waits;
        std::string finishedIn;  // where the key ends once the stick is back
    };
    const Case cases[] = {
        {"the stick unmounted, its mount point folder left", [&] { Unplug(); }, true, stick_},
        {"the stick unmounted, its mount point removed",
         [&] {
             Unplug();
             fs::remove(stick_);
         },
         true, stick_},
        {"another stick at its mount point",
         [&] {
             Unplug();
             Mount({{stick_, "sdc1"}});
         },
         true, stick_},
        {"the stick back as another device at another mount point",
         [&] {
             Unplug();
             Link(kStick, "sdc1");
             Link(kOtherStick, "sdb1");
             PlugIn(other, "sdc1");
         },
         false, other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StagedTakeOnTheStick();
        Link(kStick, "sdb1");
        Link(kOtherStick, "sdc1");
        c.meanwhile();
        const KeyStoreState state = MeasureKeyStore(App());
        if (c.waits) {
            EXPECT_EQ(state.status, KeyStoreStatus::kWaitingForMedium);
            EXPECT_EQ(KeyStoreWaitingText(state.folder) + "\n", WaitingText());
            EXPECT_TRUE(ReadBytes(KeyStorePath()) == store_) << "the store changed";
            EXPECT_TRUE(Exists(store::JournalPath()));
            EXPECT_TRUE(KeyFiles().empty());
            EXPECT_EQ(TakeKeyInto(Path("elsewhere")).result, KeyTakeResult::kWaitingForMedium);
            PlugIn(c.finishedIn, "sdb1");
            ::testing::internal::CaptureStderr();
            CheckKeyStore(nullptr);
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        } else {
            EXPECT_EQ(state.status, KeyStoreStatus::kReady);
        }
        const std::string key = c.finishedIn + "/KeyFile.txt";
        EXPECT_EQ(KeyFiles(), std::vector<std::string>{key});
        EXPECT_FALSE(Exists(store::JournalPath()));
        EXPECT_TRUE(ReadBytes(key) == store_.substr(0, 1024));
        ExpectEveryByteOnce({key, NextKey(Path("next"))});
    }
}

// The output folder may lead to the stick through a link: the take still knows the stick.
TEST_F(KeyStoreMediumTest, ATakeThroughALinkToTheStickIsFinishedOnTheStick) {
    StagedTakeOnTheStick();
    fs::remove(store::JournalPath());
    fs::remove(stick_ + "/.tandrix-take-abcde12345.tmp");
    fs::create_directory_symlink(stick_, Path("link"));
    const KeyTake take = TakeKeyInto(Path("link"));
    EXPECT_EQ(take.result, KeyTakeResult::kTaken);
    EXPECT_EQ(take.damagedJournal, "");
    EXPECT_EQ(KeyFiles(), std::vector<std::string>{stick_ + "/KeyFile.txt"});
    ExpectEveryByteOnce({stick_ + "/KeyFile.txt"});
    fs::remove(Path("link"));
}

// For a stick that will not come back: the key's bytes leave the store for good, and when the
// stick turns up after all, its staged key is not handed out as a key.
TEST_F(KeyStoreMediumTest, AKeyDiscardedForGoodIsNeverHandedOutAgain) {
    StagedTakeOnTheStick();
    DiscardWhileUnpluggedThenPlugIn();
    EXPECT_TRUE(KeyFiles().empty());
    const std::string next = NextKey(Path("next"));
    EXPECT_TRUE(ReadBytes(next) == store_.substr(1024, 1024));
    EXPECT_TRUE(ReadBytes(KeyStorePath()) == store_.substr(2048));

    // Nothing waits now: nothing is dropped.
    const StagedDiscard again = DiscardStagedKey(App(), stick_);
    EXPECT_FALSE(again.discarded);
    EXPECT_EQ(again.state.status, KeyStoreStatus::kReady);
    EXPECT_TRUE(ReadBytes(KeyStorePath()) == store_.substr(2048));
}

// The user was asked about the key that waited in one folder; a key that waits in another
// by the time of the discard is told of and kept.
TEST_F(KeyStoreMediumTest, OnlyTheKeyTheUserWasAskedAboutIsDiscarded) {
    StagedTakeOnTheStick();
    Unplug();
    const StagedDiscard other = DiscardStagedKey(App(), Path("away"));
    EXPECT_FALSE(other.discarded);
    EXPECT_EQ(other.state.status, KeyStoreStatus::kWaitingForMedium);
    EXPECT_EQ(other.state.folder, stick_);
    EXPECT_TRUE(ReadBytes(KeyStorePath()) == store_);
    EXPECT_TRUE(Exists(store::JournalPath()));
    EXPECT_TRUE(DiscardStagedKey(App(), stick_).discarded);
    EXPECT_TRUE(ReadBytes(KeyStorePath()) == store_.substr(1024));
}

// A medium whose staged key cannot be looked at (a failing read, a folder that may not be
// searched) has not lost the key: the take fails and says why, the journal stays, and the
// take is finished once the key can be looked at.
TEST_F(KeyStoreMediumTest, AKeyThatCannotBeLookedAtIsNoKeyRemoved) {
    for (const int error : {EIO, EACCES}) {
        SCOPED_TRACE(std::strerror(error));
        StagedTakeOnTheStick();
        fs::remove(store::JournalPath());
        fs::remove(stick_ + "/.tandrix-take-abcde12345.tmp");
        App().outputDir = stick_;
        App().dataLength = 1000;
        CheckKeyStore(nullptr);
        platform::faults::FailLooksUnder(stick_ + "/.tandrix-take-", error);
        const std::string told = "A key file taken from the KeyStore waits to be finished in \"" +
                                 stick_ + "\", where it cannot be looked at (" +
                                 std::strerror(error) +
                                 "). The KeyStore is left as it is until it can.\n";
        ::testing::internal::CaptureStderr();
        TakeFromKeyStore(nullptr);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), told);
        EXPECT_EQ(App().keyReady, 0u);
        EXPECT_TRUE(KeyFiles().empty());
        EXPECT_TRUE(ReadBytes(KeyStorePath()) == store_) << "the store changed";
        EXPECT_TRUE(Exists(store::JournalPath()));
        ::testing::internal::CaptureStderr();
        CheckKeyStore(nullptr);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), told);
        EXPECT_TRUE(ReadBytes(KeyStorePath()) == store_) << "the store changed";

        platform::faults::Reset();
        CheckKeyStore(nullptr);
        const std::string key = stick_ + "/KeyFile.txt";
        EXPECT_EQ(KeyFiles(), std::vector<std::string>{key});
        EXPECT_FALSE(Exists(store::JournalPath()));
        ExpectEveryByteOnce({key, NextKey(Path("next"))});
    }
}

// A file system without a UUID (a RAM disk) is known by where it was mounted and its type:
// unmounted, its mount point folder left, or another medium mounted there, it is not that
// medium, and the key waits for it.
TEST_F(KeyStoreMediumTest, AMediumWithoutAUuidIsKnownByItsMountPointAndType) {
    const auto mountRamDisk = [&] {
        WriteBytes(Path("mountinfo"), "20 1 0:30 / " + root_ +
                                          " rw - tmpfs tmpfs rw\n21 20 0:41 / " + stick_ +
                                          " rw - tmpfs ramdisk rw\n");
    };
    struct Case {
        const char* name;
        std::function<void()> meanwhile;
    };
    const Case cases[] = {
        {"unmounted, its mount point folder left", [&] { Unplug(); }},
        {"a stick with a UUID at its mount point",
         [&] {
             Unplug();
             Mount({{stick_, "sdb1"}});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ResetForNextCase();
        fs::remove_all(Path("media"));
        fs::remove_all(Path("away"));
        fs::remove_all(Path("next"));
        fs::create_directories(stick_);
        fs::create_directories(Path("away"));
        mountRamDisk();
        WriteBytes(KeyStorePath(), store_);
        const store::Journal journal = StagedJournalOnTheStick();
        ASSERT_EQ(journal.volume, "");
        ASSERT_EQ(journal.mountPoint, stick_);
        ASSERT_EQ(journal.fsType, "tmpfs");
        WriteBytes(journal.temporary, store_.substr(0, 1024));
        ASSERT_TRUE(store::WriteJournal(journal));

        c.meanwhile();
        const KeyStoreState state = MeasureKeyStore(App());
        EXPECT_EQ(state.status, KeyStoreStatus::kWaitingForMedium);
        EXPECT_EQ(state.folder, stick_);
        EXPECT_TRUE(ReadBytes(KeyStorePath()) == store_) << "the store changed";
        EXPECT_TRUE(Exists(store::JournalPath()));

        PlugIn(stick_, "sdb1");
        mountRamDisk();
        EXPECT_EQ(MeasureKeyStore(App()).status, KeyStoreStatus::kReady);
        const std::string key = stick_ + "/KeyFile.txt";
        EXPECT_EQ(KeyFiles(), std::vector<std::string>{key});
        ExpectEveryByteOnce({key, NextKey(Path("next"))});
    }
}

// The stick's folder itself cannot be looked at while the stick is found (a medium that fails
// to read, a folder that may not be searched): that is no medium gone, and no key removed.
TEST_F(KeyStoreMediumTest, AStickWhoseFolderCannotBeLookedAtIsNoMediumGone) {
    for (const int error : {EIO, EACCES}) {
        SCOPED_TRACE(std::strerror(error));
        StagedTakeOnTheStick();
        platform::faults::FailLooksUnder(stick_, error);
        const KeyStoreState state = MeasureKeyStore(App());
        EXPECT_EQ(state.status, KeyStoreStatus::kCannotLookAtKey);
        EXPECT_EQ(state.folder, stick_);
        EXPECT_EQ(state.reason, std::strerror(error));
        EXPECT_TRUE(ReadBytes(KeyStorePath()) == store_) << "the store changed";
        EXPECT_TRUE(Exists(store::JournalPath()));
        platform::faults::Reset();
        EXPECT_EQ(MeasureKeyStore(App()).status, KeyStoreStatus::kReady);
        ExpectEveryByteOnce({stick_ + "/KeyFile.txt"});
        fs::remove(stick_ + "/KeyFile.txt");
    }
}

// A short output folder that leads through a link deep into the stick: the journal must hold
// the folder's whole path on the stick, longer than it can. The take is refused, and says why.
TEST_F(KeyStoreMediumTest, AJournalTooLongForItsPlaceIsRefusedWithItsReason) {
    StagedTakeOnTheStick();
    fs::remove(store::JournalPath());
    fs::remove(stick_ + "/.tandrix-take-abcde12345.tmp");
    std::string deep = stick_;
    for (int i = 0; i < 19; ++i) deep += "/" + std::string(200, static_cast<char>('a' + i));
    fs::create_directories(deep);
    fs::create_directory_symlink(deep, Path("deep"));
    const KeyTake take = TakeKeyInto(Path("deep"));
    EXPECT_EQ(take.result, KeyTakeResult::kCannotWriteStore);
    EXPECT_EQ(take.folder, store::JournalPath());
    EXPECT_EQ(take.reason, kJournalTooLongReason);
    EXPECT_TRUE(ReadBytes(KeyStorePath()) == store_) << "the store changed";
    EXPECT_TRUE(fs::is_empty(deep));
    EXPECT_FALSE(Exists(store::JournalPath()));
    fs::remove(Path("deep"));
}

// A key that was going back to the store when its stick went: its bytes may stand only on the
// stick, so the store waits for that stick, wherever it comes back, and the key goes back once;
// an error of looking at it is no key removed either.
TEST_F(KeyStoreMediumTest, AKeyGoingBackFromAStickThatIsGoneGoesBackOnceWhenItIsBack) {
    const std::string other = root_ + "/media/other";
    const std::string temporary = "/.tandrix-take-abcde12345.tmp";
    for (const std::size_t wentBack : {std::size_t{0}, std::size_t{512}, std::size_t{1024}}) {
        SCOPED_TRACE(wentBack);
        GivingBackOnTheStick(wentBack);
        const std::string before = ReadBytes(KeyStorePath());
        Unplug();
        KeyStoreState state = MeasureKeyStore(App());
        EXPECT_EQ(state.status, KeyStoreStatus::kWaitingForMedium);
        EXPECT_EQ(state.folder, stick_);
        EXPECT_TRUE(ReadBytes(KeyStorePath()) == before) << "the store changed";
        EXPECT_TRUE(Exists(store::JournalPath()));

        // Back as another device elsewhere, its key unreadable for now.
        Link(kStick, "sdc1");
        Link(kOtherStick, "sdb1");
        PlugIn(other, "sdc1");
        platform::faults::FailLooksUnder(other + temporary, EIO);
        state = MeasureKeyStore(App());
        EXPECT_EQ(state.status, KeyStoreStatus::kCannotLookAtKey);
        EXPECT_EQ(state.reason, std::strerror(EIO));
        EXPECT_TRUE(ReadBytes(KeyStorePath()) == before) << "the store changed";
        EXPECT_TRUE(Exists(store::JournalPath()));

        platform::faults::Reset();
        state = MeasureKeyStore(App());
        EXPECT_EQ(state.status, KeyStoreStatus::kReady);
        EXPECT_FALSE(Exists(store::JournalPath()));
        EXPECT_FALSE(Exists(other + temporary));
        EXPECT_EQ(ReadBytes(other + "/KeyFile.txt"), kTheirs);
        EXPECT_TRUE(ReadBytes(KeyStorePath()) == store_.substr(1024) + store_.substr(0, 1024));
        EXPECT_TRUE(ReadBytes(NextKey(Path("next"))) == store_.substr(1024, 1024));
        Link(kStick, "sdb1");
        Link(kOtherStick, "sdc1");
    }
}

// A key going back whose stick will not come back is dropped like a staged one: what of it
// reached the store's end is cut off again, so that when the stick turns up after all its
// bytes are never also the store's.
TEST_F(KeyStoreMediumTest, AKeyGoingBackDiscardedForGoodLeavesNoneOfItInTheStore) {
    for (const std::size_t wentBack : {std::size_t{0}, std::size_t{512}, std::size_t{1024}}) {
        SCOPED_TRACE(wentBack);
        GivingBackOnTheStick(wentBack);
        DiscardWhileUnpluggedThenPlugIn();
        EXPECT_EQ(ReadBytes(stick_ + "/KeyFile.txt"), kTheirs);
        EXPECT_TRUE(ReadBytes(KeyStorePath()) == store_.substr(1024));
        EXPECT_TRUE(ReadBytes(NextKey(Path("next"))) == store_.substr(1024, 1024));
    }
}

}  // namespace
}  // namespace tandrix
