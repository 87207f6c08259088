#include "keys/key_store.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "keys/key_generator.h"
#include "keys/key_messages.h"
#include "keys/key_store_journal.h"
#include "keys_fixture.h"
#include "platform/fault_injection.h"
#include "platform/file_ranges.h"
#include "platform/files.h"
#include "platform/unique_handle.h"
#include "ui/app_state.h"
#include "ui/key_store_presenter.h"

namespace tandrix {
namespace {

using platform::faults::Operation;
using test::KeysTest;

class KeyStoreTest : public KeysTest {
  protected:
    void SetUp() override {
        KeysTest::SetUp();
        std::filesystem::create_directories(appData_ + "/Orvantek");
        store_ = appData_ + "/Orvantek/Random/keyblock.txt";
        pad1_ = appData_ + "/Orvantek/Tockwell/PAD.txt";
        pad2_ = appData_ + "/Kestrin/Tockwell/PAD.txt";
        out_ = Path("out");
        keyPath_ = out_ + "/KeyFile.txt";
        App().outputDir = out_;
    }

    std::optional<std::string> Read(const std::string& path) const {
        if (!Exists(path))
            return std::nullopt;
        return ReadBytes(path);
    }
    // Everything in the store folder and the output folder besides what belongs there.
    std::vector<std::string> Leftovers() const {
        return test::NamesBesides({appData_ + "/Orvantek/Random", out_},
                                  {"keyblock.txt", "keyblock.lock", "KeyFile.txt"});
    }
    // The names in folder, sorted; none when it is no folder.
    static std::vector<std::string> Names(const std::string& folder) {
        std::vector<std::string> names;
        std::error_code error;
        if (!std::filesystem::is_directory(folder, error))
            return names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::uint32_t LevelOf(std::size_t size) {
        return size < 1024 ? 10u : static_cast<std::uint32_t>(size);
    }

    std::string store_;
    std::string pad1_;
    std::string pad2_;
    std::string out_;
    std::string keyPath_;
};

TEST_F(KeyStoreTest, LocationsFollowTheApplicationDataFolder) {
    EXPECT_EQ(KeyStorePath(), store_);
    EXPECT_EQ(FirstPadPath(), pad1_);
    EXPECT_EQ(SecondPadPath(), pad2_);
}

TEST_F(KeyStoreTest, StartUpCheckSetsTheLevel) {
    struct Case {
        const char* name;
        std::optional<std::size_t> store;
        std::optional<std::size_t> pad1;
        std::optional<std::size_t> pad2;
        std::uint32_t level;
        std::optional<std::size_t> storeAfter;  // the store's size afterwards
        bool padEmptied;
    };
    const Case cases[] = {
        {"nothing", {}, {}, {}, 0, {}, false},
        {"pad of 1,023 bytes", {}, 1023, {}, 3, {}, false},
        {"pad of 1,024 bytes", {}, 1024, {}, 5, {}, false},
        {"second pad location", {}, {}, 1024, 5, {}, false},
        {"small pad at the second location", {}, {}, 1023, 3, {}, false},
        {"first pad location first", {}, 1023, 5000, 3, {}, false},
        {"store of 4,096 bytes", 4096, 2000, {}, 4096, 4096, false},
        {"store of 1,024 bytes", 1024, {}, {}, 1024, 1024, false},
        {"store of 1,000 and a pad of 2,000", 1000, 2000, {}, 3000, 3000, true},
        {"store of 1,000 and no pad", 1000, {}, {}, 10, 1000, false},
        {"store of 500 and a pad of 500", 500, 500, {}, 10, 500, false},
        {"empty store, pad of 1,024 at the second location", 0, {}, 1024, 1024, 1024, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ResetForNextCase();
        std::filesystem::remove_all(appData_ + "/Orvantek/Random");
        std::filesystem::remove_all(appData_ + "/Orvantek/Tockwell");
        std::filesystem::remove_all(appData_ + "/Kestrin");
        const std::string store = c.store ? Pattern(*c.store, 1) : "";
        const std::string pad = Pattern(c.pad1.value_or(c.pad2.value_or(0)), 99);
        if (c.store)
            WriteBytes(store_, store);
        if (c.pad1)
            WriteBytes(pad1_, Pattern(*c.pad1, 99));
        if (c.pad2)
            WriteBytes(pad2_, Pattern(*c.pad2, c.pad1 ? 98 : 99));

        CheckKeyStore(nullptr);
        EXPECT_EQ(App().keyStoreLevel, c.level);
        const std::optional<std::string> after = Read(store_);
        ASSERT_EQ(after.has_value(), c.storeAfter.has_value());
        if (after) {
            EXPECT_EQ(after->size(), *c.storeAfter);
            EXPECT_EQ(*after, c.padEmptied ? store + pad : store);
        }
        const std::string& padPath = c.pad1 ? pad1_ : pad2_;
        if (c.pad1 || c.pad2) {
            EXPECT_EQ(ReadBytes(padPath).size(), c.padEmptied ? 0u : pad.size());
        }
        EXPECT_TRUE(Leftovers().empty());
    }
}

// The copy earlier versions rewrote the store through may hold bytes handed out since.
TEST_F(KeyStoreTest, AnEarlierVersionsCopyOfTheStoreIsRemovedAtTheStart) {
    const std::string store = Pattern(4096, 2);
    WriteBytes(store_, store);
    WriteBytes(appData_ + "/Orvantek/Random/keyblock.tmp", Pattern(8192, 1));
    CheckKeyStore(nullptr);
    EXPECT_EQ(App().keyStoreLevel, 4096u);
    EXPECT_EQ(ReadBytes(store_), store);
    EXPECT_TRUE(Leftovers().empty());
}

// The key size rule gives 0 for an input of 2 GiB or more: the store refuses rather than
// hand out an empty key.
TEST_F(KeyStoreTest, AnInputOf2GiBOrMoreGetsNoKey) {
    const std::string store = Pattern(4096, 3);
    WriteBytes(store_, store);
    std::filesystem::create_directories(out_);
    App().dataLength = 0x80000000u;
    CheckKeyStore(nullptr);
    EXPECT_EQ(TakeKeyFromStore(App(), keyPath_, App().dataLength).result,
              KeyTakeResult::kInputTooLarge);
    ::testing::internal::CaptureStderr();
    KeyStoreCommand(nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "The KeyStore cannot give a key for an input file of 2 GB or larger.\n");
    EXPECT_EQ(ReadBytes(store_), store);
    EXPECT_FALSE(Exists(keyPath_));
    EXPECT_EQ(App().keyStoreLevel, 4096u);
}

TEST_F(KeyStoreTest, SetUpNeedsTheMakersFolder) {
    std::filesystem::remove_all(appData_ + "/Orvantek");
    WriteBytes(pad2_, Pattern(2048));
    CheckKeyStore(nullptr);
    ASSERT_EQ(App().keyStoreLevel, kStoreCanSetUp);
    FillKeyStore(nullptr);
    EXPECT_EQ(App().keyStoreLevel, kStoreCanSetUp);
    EXPECT_FALSE(Exists(store_));
    EXPECT_EQ(ReadBytes(pad2_).size(), 2048u);
}

TEST_F(KeyStoreTest, SetUpMovesThePadIntoANewStore) {
    const std::string pad = Pattern(1024, 5);
    WriteBytes(pad1_, pad);
    CheckKeyStore(nullptr);
    ASSERT_EQ(App().keyStoreLevel, kStoreCanSetUp);
    FillKeyStore(nullptr);
    EXPECT_EQ(App().keyStoreLevel, 1024u);
    EXPECT_EQ(ReadBytes(store_), pad);
    EXPECT_EQ(ReadBytes(pad1_), "");
    // The store holds key material: its owner's alone.
    EXPECT_EQ(std::filesystem::status(store_).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// A pad's holes read as zeros: as key material they would be keys of zeros. Such a pad is
// refused by every fill, wherever its hole lies; pad and store stay as they were.
TEST_F(KeyStoreTest, APadWithHolesIsNoKeyMaterial) {
    constexpr std::uint64_t kPadSize = 64 * 1024;
    const std::string data = Pattern(8192, 30);
    // Holes of whole blocks, so that every file system that keeps holes keeps these.
    const auto holed = [&](const std::string& path, std::vector<std::uint64_t> dataAt) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc).close();
        std::filesystem::resize_file(path, kPadSize);
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        for (const std::uint64_t at : dataAt) {
            file.seekp(static_cast<std::streamoff>(at));
            file.write(data.data(), static_cast<std::streamsize>(data.size()));
        }
    };
    struct Case {
        const char* name;
        std::vector<std::uint64_t> dataAt;
    };
    const Case cases[] = {
        {"a hole at the front", {kPadSize - 8192}},
        {"a hole in the middle", {0, kPadSize - 8192}},
        {"a hole at the end", {0}},
        {"nothing but a hole", {}},
    };
    const std::string store = Pattern(1000, 31);
    for (const bool startUp : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (startUp ? ", start-up check" : ", fill button"));
            test::ResetForNextCase();
            WriteBytes(store_, store);
            holed(pad1_, c.dataAt);
            const std::string pad = ReadBytes(pad1_);
            {
                const platform::UniqueHandle file(platform::CreateFileA(
                    pad1_.c_str(), platform::GENERIC_READ, 0, platform::OPEN_EXISTING,
                    platform::FILE_ATTRIBUTE_NORMAL));
                platform::BOOL holes = platform::FALSE;
                ASSERT_TRUE(platform::FileHasHoles(file.get(), &holes));
                if (!holes)
                    GTEST_SKIP() << "this file system keeps no holes";
            }
            ::testing::internal::CaptureStderr();
            if (startUp)
                CheckKeyStore(nullptr);
            else
                FillKeyStore(nullptr);
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), PadHasHolesText(pad1_) + "\n");
            EXPECT_EQ(ReadBytes(store_), store);
            EXPECT_EQ(ReadBytes(pad1_), pad);
            EXPECT_EQ(App().keyStoreLevel, kStoreEmpty);
            EXPECT_TRUE(Leftovers().empty());
        }
    }
}

TEST_F(KeyStoreTest, KeysAreCutFromTheFront) {
    struct Case {
        const char* name;
        std::size_t store;
        std::uint32_t dataLength;
        std::size_t key;
        std::uint32_t level;
    };
    const Case cases[] = {
        {"enough for the input", 4096, 1000, 1024, 3072},
        {"too small for the input", 2048, 3000, 2048, 10},
        {"a take that leaves 500 bytes", 1524, 1000, 1024, 10},
        {"the whole store for an input of its size", 2048, 1024, 2048, 10},
        {"no input", 4096, 0, 2, 4094},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ResetForNextCase();
        App().outputDir = out_;
        const std::string store = Pattern(c.store, 3);
        WriteBytes(store_, store);
        const std::filesystem::perms permissions = std::filesystem::status(store_).permissions();
        App().dataLength = c.dataLength;
        CheckKeyStore(nullptr);
        TakeFromKeyStore(nullptr);
        EXPECT_EQ(ReadBytes(keyPath_), store.substr(0, c.key));
        EXPECT_EQ(ReadBytes(store_), store.substr(c.key));
        // Cut in place, the store keeps the permission bits its owner gave it.
        EXPECT_EQ(std::filesystem::status(store_).permissions(), permissions);
        EXPECT_EQ(App().keyStoreLevel, c.level);
        EXPECT_EQ(App().keySpec, keyPath_);
        EXPECT_EQ(App().keyLength, c.key);
        EXPECT_EQ(App().keyReady, 1u);
        EXPECT_TRUE(Leftovers().empty());
    }
}

TEST_F(KeyStoreTest, TwoTakesGiveConsecutiveParts) {
    const std::string store = Pattern(8192, 11);
    WriteBytes(store_, store);
    App().dataLength = 1000;
    CheckKeyStore(nullptr);
    TakeFromKeyStore(nullptr);
    EXPECT_EQ(ReadBytes(keyPath_), store.substr(0, 1024));
    TakeFromKeyStore(nullptr);
    EXPECT_EQ(ReadBytes(keyPath_), store.substr(1024, 1024));
    EXPECT_EQ(ReadBytes(store_), store.substr(2048));
    EXPECT_EQ(App().keyStoreLevel, 8192u - 2048u);
}

// A take whose key is no whole number of blocks, from a store whose front cannot be collapsed,
// writes the key and the store's tail once each: never a second copy of the store into the
// journal, which the room of a store and a little more would not hold.
TEST_F(KeyStoreTest, ASmallTakeWritesTheStoreOnceAndNoCopyIntoTheJournal) {
    const std::string store = Pattern((4u << 20) + 3000, 13);
    WriteBytes(store_, store);
    std::filesystem::create_directories(out_);
    ::setenv("TANDRIX_TEST_NO_COLLAPSE", "1", 1);
    platform::faults::FailWriteAfterBytes(store.size() + (64u << 10));
    KeyTakeRequest request;
    request.folder = out_;
    request.dataLength = 1000;
    const KeyTake take = TakeKey(App(), request);
    platform::faults::Reset();
    ::unsetenv("TANDRIX_TEST_NO_COLLAPSE");
    EXPECT_EQ(take.result, KeyTakeResult::kTaken);
    EXPECT_TRUE(ReadBytes(keyPath_) == store.substr(0, 1024));
    EXPECT_TRUE(ReadBytes(store_) == store.substr(1024));
    EXPECT_TRUE(Leftovers().empty());
}

// The domain's take without any window: while another program holds the store's lock, every
// store operation waits a bounded time and reports the store busy, changing nothing; once
// the lock is free, a take cuts exactly its key.
TEST_F(KeyStoreTest, AnotherHolderOfTheLockMakesTheStoreBusy) {
    const std::string store = Pattern(4096, 5);
    WriteBytes(store_, store);
    WriteBytes(pad1_, Pattern(2048, 6));
    std::filesystem::create_directories(out_);
    App().dataLength = 100;
    ASSERT_EQ(MeasureKeyStore(App()).level, 4096u);
    {
        platform::BOOL busy = platform::FALSE;
        const platform::UniqueHandle holder(
            platform::CreateLockFile(KeyStoreLockPath().c_str(), 0, &busy));
        ASSERT_TRUE(holder);
        EXPECT_EQ(TakeKeyFromStore(App(), keyPath_, App().dataLength).result, KeyTakeResult::kBusy);
        EXPECT_EQ(RefillKeyStore(App()).status, KeyStoreStatus::kBusy);
        EXPECT_EQ(MeasureKeyStore(App()).status, KeyStoreStatus::kBusy);
        ::testing::internal::CaptureStderr();
        TakeFromKeyStore(nullptr);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "The KeyStore is busy: another program is using it. Try again in a moment.\n");
        EXPECT_EQ(ReadBytes(store_), store);
        EXPECT_EQ(ReadBytes(pad1_).size(), 2048u);
        EXPECT_FALSE(Exists(keyPath_));
        EXPECT_EQ(App().keyStoreLevel, 4096u);
    }
    const KeyTake taken = TakeKeyFromStore(App(), keyPath_, App().dataLength);
    ASSERT_EQ(taken.result, KeyTakeResult::kTaken);
    EXPECT_EQ(taken.keyLength, 128u);
    EXPECT_EQ(ReadBytes(keyPath_), store.substr(0, 128));
    EXPECT_EQ(ReadBytes(store_), store.substr(128));
    EXPECT_EQ(App().keyStoreLevel, 4096u - 128u);
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(KeyStoreTest, AStoreThatCannotBeOpenedGivesNothing) {
    App().dataLength = 1000;
    App().keyStoreLevel = 4096;
    TakeFromKeyStore(nullptr);
    EXPECT_FALSE(Exists(keyPath_));
    EXPECT_EQ(App().keyStoreLevel, 4096u);

    // Held by another program.
    WriteBytes(store_, Pattern(4096));
    platform::HANDLE holder =
        platform::CreateFileA(store_.c_str(), platform::GENERIC_READ, 0, platform::OPEN_EXISTING,
                              platform::FILE_ATTRIBUTE_NORMAL);
    ASSERT_NE(holder, platform::INVALID_HANDLE_VALUE);
    TakeFromKeyStore(nullptr);
    FillKeyStore(nullptr);
    platform::CloseHandle(holder);
    EXPECT_FALSE(Exists(keyPath_));
    EXPECT_EQ(ReadBytes(store_), Pattern(4096));
}

TEST_F(KeyStoreTest, ALevelOlderThanTheStoreNeverCutsMoreThanItHolds) {
    const std::string store = Pattern(1500, 4);
    WriteBytes(store_, store);
    App().dataLength = 5000;
    App().keyStoreLevel = 8192;  // the store shrank since it was measured
    TakeFromKeyStore(nullptr);
    EXPECT_EQ(ReadBytes(keyPath_), store);
    EXPECT_EQ(ReadBytes(store_), "");
    EXPECT_EQ(App().keyStoreLevel, 10u);
}

TEST_F(KeyStoreTest, AButtonPressFillsFirstWhenTheStoreIsShort) {
    // Windowless prompts answer 1: "Generate".
    const std::string store = Pattern(2048, 1);
    const std::string pad = Pattern(1024, 2);
    WriteBytes(store_, store);
    App().dataLength = 3000;
    CheckKeyStore(nullptr);
    WriteBytes(pad1_, pad);  // arrives after the start
    KeyStoreCommand(nullptr);
    EXPECT_EQ(ReadBytes(keyPath_), store + pad);
    EXPECT_EQ(ReadBytes(pad1_), "");
    EXPECT_EQ(ReadBytes(store_), "");
    EXPECT_EQ(App().keyStoreLevel, 10u);
}

// A take whose key cannot be written changes nothing and says why; files that only stand
// beside the key file (part files an older version left, ten of them) never block it. A link
// of the user's own at the key file's name is a name like any other: asked about, and on
// Replace the key's rename replaces the link itself, nothing written where it leads.
TEST_F(KeyStoreTest, ATakeThatCannotWriteItsKeyKeepsTheStore) {
    struct Case {
        const char* name;
        std::string folder;  // the output folder, arranged by arrange
        void (*arrange)(const std::string& folder);
        bool needsUser = false;  // root writes anywhere: the case means nothing for root
        bool diskFull = false;   // every write fails once the journal is written
        bool written = false;    // the take succeeds all the same
        bool asked = false;      // KeyFile.txt's name is taken: asked about, and replaced
    };
    const Case cases[] = {
        {"a file stands in place of the output folder", Path("plain"),
         [](const std::string& folder) { WriteBytes(folder, "not a folder"); }},
        {"the output folder's parent is a file", Path("plain/out"),
         [](const std::string& folder) { WriteBytes(folder.substr(0, folder.rfind('/')), "x"); }},
        {"an output folder without write rights", Path("locked"),
         [](const std::string& folder) {
             std::filesystem::create_directories(folder);
             std::filesystem::permissions(
                 folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
         },
         true},
        {"a folder named KeyFile.txt", Path("plain"),
         [](const std::string& folder) {
             std::filesystem::create_directories(folder + "/KeyFile.txt");
         }},
        {"a link named KeyFile.txt", Path("plain"),
         [](const std::string& folder) {
             std::filesystem::create_directories(folder);
             std::filesystem::create_symlink(folder + "/elsewhere.txt", folder + "/KeyFile.txt");
         },
         false, false, true, true},
        {"a full disk", Path("plain"),
         [](const std::string& folder) { std::filesystem::create_directories(folder); }, false,
         true},
        {"ten part files beside the key file", Path("plain"),
         [](const std::string& folder) {
             for (int i = 0; i < 10; ++i)
                 WriteBytes(folder + "/KeyFile.txt.part" + std::to_string(i), "someone else's");
         },
         false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsUser && ::geteuid() == 0)
            continue;
        test::ResetForNextCase();
        // The store is no larger than the key, so a cut before the write would empty it.
        const std::string store = Pattern(2048, 9);
        WriteBytes(store_, store);
        c.arrange(c.folder);
        const std::vector<std::string> before = Names(c.folder);
        App().outputDir = c.folder;
        App().dataLength = 3000;
        CheckKeyStore(nullptr);
        ASSERT_EQ(App().keyStoreLevel, 2048u);

        // The journal's own bytes come first.
        if (c.diskFull)
            platform::faults::FailWriteAfterBytes(1000);
        ::testing::internal::CaptureStderr();
        TakeFromKeyStore(nullptr);
        const std::string shown = ::testing::internal::GetCapturedStderr();
        platform::faults::Reset();
        const std::string key = c.folder + "/KeyFile.txt";
        if (c.written) {
            EXPECT_EQ(ReadBytes(key), store);
            EXPECT_FALSE(std::filesystem::is_symlink(key));
            EXPECT_EQ(ReadBytes(store_), "");
            EXPECT_EQ(App().keyReady, 1u);
            EXPECT_EQ(shown, c.asked ? std::string(kKeyFileExistsText) + "\n" : "");
            std::vector<std::string> expected = before;
            if (!c.asked)
                expected.push_back("KeyFile.txt");
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(Names(c.folder), expected);
        } else {
            EXPECT_TRUE(ReadBytes(store_) == store) << "the store changed";
            EXPECT_EQ(App().keyStoreLevel, 2048u);
            EXPECT_FALSE(std::filesystem::is_regular_file(key));
            EXPECT_EQ(App().keyReady, 0u);
            EXPECT_EQ(shown, "File Write Error with \"" + key + "\". No new key file was made.\n");
            EXPECT_EQ(Names(c.folder), before);
        }
        EXPECT_TRUE(Leftovers().empty());
        std::error_code ignored;
        std::filesystem::permissions(c.folder, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(Path("plain"), ignored);
        std::filesystem::remove_all(Path("locked"), ignored);
    }
}

// Once the key is staged beside its name, a take only goes forward: a step that fails after
// that is tried again at once, and the take ends with the key in place and the store cut.
TEST_F(KeyStoreTest, AStepThatFailsAfterTheKeyIsStagedIsFinishedForward) {
    const std::string store = Pattern(4096, 12);
    const auto arrange = [&] {
        std::filesystem::remove_all(out_);
        test::ResetForNextCase();
        App().outputDir = out_;
        App().dataLength = 1000;
        WriteBytes(store_, store);
        CheckKeyStore(nullptr);
    };
    arrange();
    TakeFromKeyStore(nullptr);
    ASSERT_EQ(ReadBytes(keyPath_), store.substr(0, 1024));
    // The key's rename is the take's last.
    const int lastRename = static_cast<int>(platform::faults::Calls(Operation::Rename));

    arrange();
    platform::faults::FailNth(Operation::Rename, lastRename);
    ::testing::internal::CaptureStderr();
    TakeFromKeyStore(nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(ReadBytes(store_), store.substr(1024));
    EXPECT_EQ(ReadBytes(keyPath_), store.substr(0, 1024));
    EXPECT_EQ(App().keyReady, 1u);
    EXPECT_EQ(App().keyStoreLevel, 3072u);
    EXPECT_TRUE(Leftovers().empty());
}

// A take whose key file was staged but could not be finished waits in the journal. When the
// key's folder is gone at the next start (a medium pulled), nothing changes and the start-up
// check says so once; a press of the button is refused with the same reason; once the folder
// is back, the take is finished.
TEST_F(KeyStoreTest, ATakeWaitingForItsMediumIsToldOnceAndFinishedWhenItIsBack) {
    const std::string store = Pattern(4096, 14);
    WriteBytes(store_, store);
    std::filesystem::create_directories(out_);
    App().dataLength = 1000;
    CheckKeyStore(nullptr);
    // The store is moved down, not collapsed; the disk fills up once the key is staged.
    ::setenv("TANDRIX_TEST_NO_COLLAPSE", "1", 1);
    platform::faults::FailWriteAfterBytes(2000);
    ::testing::internal::CaptureStderr();
    TakeFromKeyStore(nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "The KeyStore could not finish taking a key file. It is finished the next time the "
              "KeyStore is used; until then the new key file is not to be used.\n");
    platform::faults::Reset();
    EXPECT_EQ(App().keyReady, 0u);
    EXPECT_FALSE(Exists(keyPath_));

    std::filesystem::rename(out_, Path("away"));
    const std::string waiting = "A key file taken from the KeyStore waits to be finished in \"" +
                                out_ +
                                "\", which cannot be reached. The KeyStore is left as it is "
                                "until that folder is back.\n";
    ::testing::internal::CaptureStderr();
    CheckKeyStore(nullptr);
    CheckKeyStore(nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), waiting);
    ::testing::internal::CaptureStderr();
    App().outputDir = Path("elsewhere");
    // The take is decided before the question: a store that cannot be used asks nothing.
    KeyStoreCommand(nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), waiting);
    EXPECT_EQ(ReadBytes(store_), store);
    EXPECT_FALSE(Exists(Path("elsewhere/KeyFile.txt")));

    std::filesystem::rename(Path("away"), out_);
    ::testing::internal::CaptureStderr();
    CheckKeyStore(nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ::unsetenv("TANDRIX_TEST_NO_COLLAPSE");
    EXPECT_EQ(ReadBytes(keyPath_), store.substr(0, 1024));
    EXPECT_EQ(ReadBytes(store_), store.substr(1024));
    EXPECT_EQ(App().keyStoreLevel, 3072u);
    EXPECT_TRUE(Leftovers().empty());
}

// Sparse files: sizes past 4 GiB in a few blocks of data. Nothing is read as its size's low
// bits: a pad of 4 GiB and more moves whole, a take from such a store takes only its key, and
// the level saturates.
TEST_F(KeyStoreTest, StoresAndPadsOf4GiBOrMoreLoseNothing) {
    constexpr std::uint64_t k4GiB = 1ull << 32;
    // Data at the front, at 4 GiB and at the end; holes between.
    const auto sparse = [](const std::string& path, std::uint64_t size, std::uint32_t seed) {
        WriteBytes(path, Pattern(8192, seed));
        std::error_code error;
        std::filesystem::resize_file(path, size, error);
        if (error)
            return false;
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        const std::string middle = Pattern(4096, seed + 1);
        const std::string tail = Pattern(2000, seed + 2);
        file.seekp(static_cast<std::streamoff>(k4GiB));
        file.write(middle.data(), static_cast<std::streamsize>(middle.size()));
        file.seekp(static_cast<std::streamoff>(size - tail.size()));
        file.write(tail.data(), static_cast<std::streamsize>(tail.size()));
        return file.good();
    };
    const auto bytesAt = [](const std::string& path, std::uint64_t at, std::size_t count) {
        std::ifstream file(path, std::ios::binary);
        file.seekg(static_cast<std::streamoff>(at));
        std::string bytes(count, '\0');
        file.read(bytes.data(), static_cast<std::streamsize>(count));
        return bytes;
    };
    struct Case {
        const char* name;
        std::uint64_t store;  // 0: a store of 1,000 bytes
        std::uint64_t pad;    // 0: none
        std::uint32_t dataLength;
        bool noCollapse;
    };
    const Case cases[] = {
        {"a pad past 4 GiB into a store of 1,000 bytes", 0, k4GiB + 2000 + 12288, 0, false},
        {"a take of 8 KiB from a store past 4 GiB", k4GiB + 4096 + 12288, 0, 5000, false},
        {"a take of 1 KiB, moved down, from a store past 4 GiB", k4GiB + 12288, 0, 1000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ResetForNextCase();
        std::filesystem::remove_all(appData_ + "/Orvantek/Random");
        std::filesystem::remove_all(out_);
        std::filesystem::create_directories(out_);
        App().outputDir = out_;
        if (c.store == 0) {
            WriteBytes(store_, Pattern(1000, 1));
        } else if (!sparse(store_, c.store, 10)) {
            GTEST_SKIP() << "no sparse files here";
        }
        if (c.pad != 0 && !sparse(pad1_, c.pad, 20))
            GTEST_SKIP() << "no sparse files here";
        if (c.noCollapse)
            ::setenv("TANDRIX_TEST_NO_COLLAPSE", "1", 1);
        // A pad of 4 GiB could not be written in full cheaply (blocks fallocate gives read as
        // holes on ext4): this one is taken as written throughout.
        platform::SetHoleCheckOffForTesting(c.pad != 0);
        App().dataLength = c.dataLength;
        CheckKeyStore(nullptr);
        platform::SetHoleCheckOffForTesting(false);
        EXPECT_EQ(App().keyStoreLevel, kStoreLevelMost);
        if (c.pad != 0) {
            // The store of 1,000 bytes ran low: the start-up check filled it.
            EXPECT_EQ(std::filesystem::file_size(store_), 1000 + c.pad);
            EXPECT_EQ(std::filesystem::file_size(pad1_), 0u);
            EXPECT_EQ(bytesAt(store_, 0, 1000), Pattern(1000, 1));
            EXPECT_EQ(bytesAt(store_, 1000, 8192), Pattern(8192, 20));
            EXPECT_EQ(bytesAt(store_, 1000 + 8192, 4096), std::string(4096, '\0'));
            EXPECT_EQ(bytesAt(store_, 1000 + k4GiB, 4096), Pattern(4096, 21));
            EXPECT_EQ(bytesAt(store_, 1000 + c.pad - 2000, 2000), Pattern(2000, 22));
        } else {
            TakeFromKeyStore(nullptr);
            const std::uint64_t key = NextPowerOfTwo(c.dataLength);
            EXPECT_EQ(ReadBytes(keyPath_), Pattern(8192, 10).substr(0, key));
            EXPECT_EQ(std::filesystem::file_size(store_), c.store - key);
            EXPECT_EQ(bytesAt(store_, 0, 8192 - key), Pattern(8192, 10).substr(key));
            EXPECT_EQ(bytesAt(store_, 8192, 4096), std::string(4096, '\0'));
            EXPECT_EQ(bytesAt(store_, k4GiB - key, 4096), Pattern(4096, 11));
            EXPECT_EQ(bytesAt(store_, c.store - key - 2000, 2000), Pattern(2000, 12));
            EXPECT_EQ(App().keyStoreLevel, kStoreLevelMost);
        }
        ::unsetenv("TANDRIX_TEST_NO_COLLAPSE");
        EXPECT_TRUE(Leftovers().empty());
    }
}

// A take whose key is staged but whose cut its recovery could not go on with says what
// keeps it: its key's folder gone (waiting for it), or its own journal set aside as damaged;
// never that the take will be finished, which neither will be by itself.
TEST_F(KeyStoreTest, ATakeThatCannotGoOnSaysWhatKeepsIt) {
    const std::string store = Pattern(4096, 15);
    const auto take = [&] {
        KeyTakeRequest request;
        request.folder = out_;
        request.dataLength = 1000;
        return TakeKey(App(), request);
    };
    const auto fresh = [&] {
        test::ResetForNextCase();
        std::filesystem::remove_all(appData_ + "/Orvantek/Random");
        std::filesystem::remove_all(out_);
        std::filesystem::create_directories(out_);
        WriteBytes(store_, store);
    };

    // The key's folder cannot be found once the key is staged in it.
    fresh();
    platform::faults::FailLooksUnder(out_, ENOENT);
    KeyTake waiting = take();
    platform::faults::Reset();
    EXPECT_EQ(waiting.result, KeyTakeResult::kWaitingForMedium);
    EXPECT_EQ(waiting.folder, out_);
    EXPECT_TRUE(ReadBytes(store_) == store) << "the store changed";
    EXPECT_EQ(MeasureKeyStore(App()).status, KeyStoreStatus::kReady);
    EXPECT_EQ(ReadBytes(keyPath_), store.substr(0, 1024));

    // The store cannot be found by the take's own recovery: its journal is set aside.
    fresh();
    take();
    const std::uint64_t creates = platform::faults::Calls(Operation::Create);
    int setAside = 0;
    for (std::uint64_t n = 1; n <= creates; ++n) {
        SCOPED_TRACE("create " + std::to_string(n));
        fresh();
        platform::faults::FailLooksUnder(store_, ENOENT);
        platform::faults::FailNth(Operation::Create, static_cast<int>(n));
        const KeyTake taken = take();
        platform::faults::Reset();
        if (!Exists(store::DamagedJournalPath()))
            continue;
        ++setAside;
        EXPECT_EQ(taken.result, KeyTakeResult::kJournalSetAside);
        EXPECT_EQ(taken.damagedJournal, store::DamagedJournalPath());
        EXPECT_TRUE(ReadBytes(store_) == store) << "the store changed";
        EXPECT_FALSE(Exists(keyPath_));
    }
    EXPECT_GT(setAside, 0);
}

// A take that fills first, whose fill fails: the take tells why the fill failed (the store
// file and the system's reason) besides its own outcome, and the pad keeps its bytes.
TEST_F(KeyStoreTest, AFillThatFailsBeforeATakeIsTold) {
    const std::string store = Pattern(2048, 43);
    const std::string pad = Pattern(4096, 44);
    std::uint64_t writes = 0;
    const auto take = [&](int failingWrite) {
        test::ResetForNextCase();
        std::filesystem::remove_all(appData_ + "/Orvantek/Random");
        std::filesystem::remove_all(out_);
        std::filesystem::create_directories(out_);
        WriteBytes(store_, store);
        WriteBytes(pad1_, pad);
        KeyTakeRequest request;
        request.folder = out_;
        request.dataLength = 3000;
        request.acceptSmall = true;
        platform::faults::FailNth(Operation::Write, failingWrite);
        const KeyTake taken = TakeKey(App(), request);
        writes = platform::faults::Calls(Operation::Write);
        platform::faults::Reset();
        return taken;
    };
    ASSERT_EQ(take(0).result, KeyTakeResult::kTaken);
    ASSERT_EQ(ReadBytes(pad1_), "");
    const std::uint64_t all = writes;
    int told = 0;
    for (std::uint64_t n = 1; n <= all; ++n) {
        SCOPED_TRACE("write " + std::to_string(n));
        const KeyTake taken = take(static_cast<int>(n));
        if (ReadBytes(pad1_) != pad || taken.result == KeyTakeResult::kUnfinished)
            continue;
        ++told;
        EXPECT_EQ(taken.fillFailedFile, store_);
        EXPECT_FALSE(taken.fillFailedReason.empty());
        // The take went on with the store as it was.
        if (taken.result == KeyTakeResult::kTaken) {
            EXPECT_EQ(ReadBytes(keyPath_), store);
        }
    }
    EXPECT_GT(told, 0);
}

// A failure at any step of a take leaves either the old store and no new key, or the
// shortened store and the key: never a key whose bytes are still in the store, and never a
// key's bytes gone from both.
class KeyStoreFaultTest : public KeyStoreTest {
  protected:
    static constexpr std::size_t kStoreSize = 4096;
    static constexpr std::size_t kKeySize = 1024;

    void FreshTake() {
        std::filesystem::remove_all(appData_ + "/Orvantek/Random");
        std::filesystem::remove_all(out_);
        test::ResetForNextCase();
        App().outputDir = out_;
        App().dataLength = 1000;
        store = Pattern(kStoreSize, 21);
        WriteBytes(store_, store);
        App().keyStoreLevel = kStoreSize;
    }
    void ExpectNothingTwice(const std::string& what) {
        SCOPED_TRACE(what);
        const std::optional<std::string> after = Read(store_);
        const std::optional<std::string> key = Read(keyPath_);
        ASSERT_TRUE(after.has_value());
        if (*after == store) {
            EXPECT_FALSE(key.has_value());
        } else {
            EXPECT_EQ(*after, store.substr(kKeySize));
            ASSERT_TRUE(key.has_value()) << "the key's bytes are in neither the store nor a key";
            EXPECT_EQ(*key, store.substr(0, kKeySize));
        }
        EXPECT_EQ(App().keyStoreLevel, LevelOf(after->size()));
        EXPECT_TRUE(Leftovers().empty());
        // A key is selected only when it was written.
        if (App().keyReady == 1) {
            EXPECT_EQ(App().keySpec, keyPath_);
            EXPECT_TRUE(key.has_value());
        }
    }

    std::string store;
};

TEST_F(KeyStoreFaultTest, EveryFailingStepOfATake) {
    FreshTake();
    TakeFromKeyStore(nullptr);
    ASSERT_EQ(ReadBytes(keyPath_), store.substr(0, kKeySize));
    const Operation ops[] = {Operation::Create, Operation::Read,  Operation::Write,
                             Operation::Rename, Operation::Alloc, Operation::Flush};
    const char* names[] = {"create", "read", "write", "rename", "alloc", "flush"};
    std::uint64_t calls[6];
    for (int i = 0; i < 6; ++i) calls[i] = platform::faults::Calls(ops[i]);
    int walked = 0;
    for (int i = 0; i < 6; ++i) {
        for (std::uint64_t n = 1; n <= calls[i]; ++n) {
            FreshTake();
            platform::faults::FailNth(ops[i], static_cast<int>(n));
            TakeFromKeyStore(nullptr);
            platform::faults::Reset();
            ExpectNothingTwice(std::string(names[i]) + " " + std::to_string(n));
            ++walked;
        }
    }
    EXPECT_GE(walked, 8);
}

TEST_F(KeyStoreFaultTest, WritesThatStopAfterNBytes) {
    const std::uint64_t rest = kStoreSize - kKeySize;
    for (std::uint64_t limit : {std::uint64_t{0}, std::uint64_t{1}, rest - 1, rest, rest + 1,
                                rest + kKeySize - 1, rest + kKeySize}) {
        FreshTake();
        platform::faults::FailWriteAfterBytes(limit);
        TakeFromKeyStore(nullptr);
        platform::faults::Reset();
        // A full disk after the key was staged leaves the take to the journal: the next store
        // operation, here the start-up check, finishes it.
        const bool selected = App().keyReady == 1;
        CheckKeyStore(nullptr);
        if (!selected)
            App().keyReady = 0;
        ExpectNothingTwice("limit " + std::to_string(limit));
    }
}

// A failure at any step of a fill leaves the old store and the pad, or the store with the
// pad's bytes and an empty pad: never the pad's bytes in both, and never in neither.
class KeyStoreFillFaultTest : public KeyStoreTest {
  protected:
    void FreshFill(bool withStore) {
        std::filesystem::remove_all(appData_ + "/Orvantek/Random");
        test::ResetForNextCase();
        store = withStore ? Pattern(1000, 31) : "";
        pad = Pattern(2000, 32);
        if (withStore)
            WriteBytes(store_, store);
        WriteBytes(pad1_, pad);
        // As the start-up check leaves it.
        App().keyStoreLevel = withStore ? kStoreEmpty : kStoreCanSetUp;
    }
    void ExpectNothingTwice(const std::string& what) {
        SCOPED_TRACE(what);
        const std::string after = Read(store_).value_or("");
        const std::string padAfter = ReadBytes(pad1_);
        if (padAfter == pad) {
            EXPECT_EQ(after, store);
        } else {
            EXPECT_EQ(padAfter, "");
            EXPECT_TRUE(after == store + pad) << after.size();
        }
        if (Exists(store_)) {
            EXPECT_EQ(App().keyStoreLevel, LevelOf(after.size()));
        }
        EXPECT_TRUE(Leftovers().empty());
    }
    std::string store;
    std::string pad;
};

TEST_F(KeyStoreFillFaultTest, EveryFailingStepOfAFill) {
    for (bool withStore : {true, false}) {
        FreshFill(withStore);
        FillKeyStore(nullptr);
        ASSERT_EQ(ReadBytes(store_), store + pad);
        const Operation ops[] = {Operation::Create, Operation::Read,  Operation::Write,
                                 Operation::Rename, Operation::Alloc, Operation::Flush};
        std::uint64_t calls[6];
        for (int i = 0; i < 6; ++i) calls[i] = platform::faults::Calls(ops[i]);
        for (int i = 0; i < 6; ++i) {
            for (std::uint64_t n = 1; n <= calls[i]; ++n) {
                FreshFill(withStore);
                platform::faults::FailNth(ops[i], static_cast<int>(n));
                FillKeyStore(nullptr);
                platform::faults::Reset();
                ExpectNothingTwice(std::to_string(i) + " " + std::to_string(n) +
                                   (withStore ? " with store" : " new store"));
            }
        }
        for (std::uint64_t limit : {0, 1, 2999, 3000}) {
            FreshFill(withStore);
            platform::faults::FailWriteAfterBytes(limit);
            FillKeyStore(nullptr);
            platform::faults::Reset();
            ExpectNothingTwice("limit " + std::to_string(limit));
        }
    }
}

// An append that failed and whose undo failed as well leaves the fill's journal to decide:
// while it stands the fill says the store waits for it, and once its recovery undid the
// append, the fill says why it failed and tells the store's real size.
TEST_F(KeyStoreFillFaultTest, AnAppendWhoseUndoFailsIsLeftToTheJournal) {
    FreshFill(true);
    RefillKeyStore(App());
    const std::uint64_t flushes = platform::faults::Calls(Operation::Flush);
    const std::uint64_t calls = platform::faults::FileCalls();
    int failed = 0;
    for (std::uint64_t flush = 1; flush <= flushes; ++flush) {
        for (std::uint64_t call = 1; call <= calls; ++call) {
            const std::string trace =
                "flush " + std::to_string(flush) + ", call " + std::to_string(call);
            FreshFill(true);
            platform::faults::FailNth(Operation::Flush, static_cast<int>(flush));
            platform::faults::FailFileCall(call, EIO);
            const KeyStoreState state = RefillKeyStore(App());
            platform::faults::Reset();
            const std::string now = Read(store_).value_or("");
            // A journal left beside a fill that is done only makes the next start look.
            const bool done = now == store + pad && ReadBytes(pad1_).empty();
            if (Exists(store::JournalPath()) && !done) {
                EXPECT_EQ(state.status, KeyStoreStatus::kUnfinished) << trace;
            } else if (state.size != 0) {  // 0 tells no size: the store could not be opened
                EXPECT_EQ(state.size, now.size()) << trace;
                failed += state.status == KeyStoreStatus::kCannotWrite ? 1 : 0;
            }
            MeasureKeyStore(App());
            ExpectNothingTwice(trace);
        }
    }
    EXPECT_GT(failed, 0);
}

}  // namespace
}  // namespace tandrix
