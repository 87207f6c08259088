#include "keys/key_store.h"

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "keys_fixture.h"
#include "platform/fault_injection.h"
#include "platform/files.h"
#include "ui/key_store_presenter.h"

namespace tandrix {
namespace {

using platform::faults::Operation;
using testing::KeysTest;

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
        std::vector<std::string> found;
        for (const std::string& folder : {appData_ + "/Orvantek/Random", out_}) {
            if (!Exists(folder))
                continue;
            for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                const std::string name = entry.path().filename().string();
                if (name != "keyblock.txt" && name != "keyblock.lock" && name != "KeyFile.txt") {
                    found.push_back(name);
                }
            }
        }
        return found;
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
        App().dataLength = c.dataLength;
        CheckKeyStore(nullptr);
        TakeFromKeyStore(nullptr);
        EXPECT_EQ(ReadBytes(keyPath_), store.substr(0, c.key));
        EXPECT_EQ(ReadBytes(store_), store.substr(c.key));
        EXPECT_EQ(std::filesystem::status(store_).permissions(),
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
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

// The domain's cut without any window: while one cut is open the store is held, so a second
// one (another run's) finds no store; a cut that is kept costs nothing, a committed one
// takes exactly its key.
TEST_F(KeyStoreTest, AnOpenCutHoldsTheStoreUntilItIsFinished) {
    const std::string store = Pattern(4096, 5);
    WriteBytes(store_, store);
    App().dataLength = 100;
    ASSERT_EQ(MeasureKeyStore(), 4096u);

    KeyStoreCut kept = KeyStoreCut::Begin();
    ASSERT_EQ(kept.status(), KeyStoreCutStatus::kReady);
    ASSERT_EQ(kept.keyLength(), 128u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(kept.key()), 128), store.substr(0, 128));
    KeyStoreCut meanwhile = KeyStoreCut::Begin();
    EXPECT_EQ(meanwhile.status(), KeyStoreCutStatus::kNoStore);
    meanwhile.Finish();
    kept.KeepStore();
    kept.Finish();
    EXPECT_EQ(ReadBytes(store_), store);
    EXPECT_EQ(App().keyStoreLevel, 4096u);
    EXPECT_TRUE(Leftovers().empty());

    KeyStoreCut taken = KeyStoreCut::Begin();
    ASSERT_EQ(taken.status(), KeyStoreCutStatus::kReady);
    EXPECT_TRUE(taken.Commit());
    taken.Finish();
    EXPECT_EQ(ReadBytes(store_), store.substr(128));
    EXPECT_EQ(App().keyStoreLevel, 4096u - 128u);
    KeyStoreCut next = KeyStoreCut::Begin();
    EXPECT_EQ(next.status(), KeyStoreCutStatus::kReady);
    next.KeepStore();
    next.Finish();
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

TEST_F(KeyStoreTest, ATakeThatCannotWriteItsKeyKeepsTheStore) {
    struct Case {
        const char* name;
        std::string folder;  // the output folder, made unwritable by arrange
        void (*arrange)(const std::string& folder);
        bool needsUser;  // root writes anywhere: the case means nothing for root
    };
    const Case cases[] = {
        {"a file stands in place of the output folder", Path("plain"),
         [](const std::string& folder) { WriteBytes(folder, "not a folder"); }, false},
        {"the output folder's parent is a file", Path("plain/out"),
         [](const std::string& folder) { WriteBytes(folder.substr(0, folder.rfind('/')), "x"); },
         false},
        {"an output folder without write rights", Path("locked"),
         [](const std::string& folder) {
             std::filesystem::create_directories(folder);
             std::filesystem::permissions(
                 folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
         },
         true},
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
        App().outputDir = c.folder;
        App().dataLength = 3000;
        CheckKeyStore(nullptr);
        ASSERT_EQ(App().keyStoreLevel, 2048u);

        ::testing::internal::CaptureStderr();
        TakeFromKeyStore(nullptr);
        const std::string shown = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(ReadBytes(store_) == store) << "the store changed";
        EXPECT_EQ(App().keyStoreLevel, 2048u);
        EXPECT_FALSE(Exists(c.folder + "/KeyFile.txt"));
        EXPECT_EQ(App().keyReady, 0u);
        EXPECT_EQ(shown, "File Write Error with \"" + c.folder +
                             "/KeyFile.txt\". No new key file was made.\n");
        EXPECT_TRUE(Leftovers().empty());
        std::error_code ignored;
        std::filesystem::permissions(c.folder, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(Path("plain"));
    }
}

TEST_F(KeyStoreTest, ACutThatFailsAfterTheKeyWasWrittenWithdrawsTheKey) {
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
    // The store's rename is the take's last.
    const int lastRename = static_cast<int>(platform::faults::Calls(Operation::Rename));

    arrange();
    platform::faults::FailNth(Operation::Rename, lastRename);
    ::testing::internal::CaptureStderr();
    TakeFromKeyStore(nullptr);
    const std::string shown = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ReadBytes(store_) == store) << "the store changed";
    EXPECT_FALSE(Exists(keyPath_));
    EXPECT_EQ(App().keyReady, 0u);
    EXPECT_TRUE(App().keySpec.Empty());
    EXPECT_EQ(App().keyStoreLevel, 4096u);
    EXPECT_EQ(shown, "The KeyStore could not be written. Nothing was taken from it.\n");
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(KeyStoreTest, StoreAndPadsOf4GiBOrMoreAreLeftWhole) {
    constexpr std::uint64_t k4GiB = 1ull << 32;
    const auto sparse = [](const std::string& path, std::uint64_t size) {
        WriteBytes(path, "");
        std::error_code error;
        std::filesystem::resize_file(path, size, error);
        return !error;
    };
    // Read by the low bits of its size, this pad would be moved as 2,000 bytes and emptied.
    WriteBytes(store_, Pattern(1000, 1));
    if (!sparse(pad1_, k4GiB + 2000))
        GTEST_SKIP() << "no sparse files here";
    CheckKeyStore(nullptr);
    EXPECT_EQ(std::filesystem::file_size(pad1_), k4GiB + 2000);
    EXPECT_TRUE(ReadBytes(store_) == Pattern(1000, 1)) << "the store changed";
    std::filesystem::remove(pad1_);

    // A store that large would be cut as one of 4,096 bytes, and the rest lost.
    ASSERT_TRUE(sparse(store_, k4GiB + 4096));
    App().dataLength = 1000;
    App().keyStoreLevel = 4096;
    ::testing::internal::CaptureStderr();
    TakeFromKeyStore(nullptr);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::filesystem::file_size(store_), k4GiB + 4096);
    EXPECT_FALSE(Exists(keyPath_));
    EXPECT_TRUE(Leftovers().empty());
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
    const Operation ops[] = {Operation::Create, Operation::Read, Operation::Write,
                             Operation::Rename, Operation::Alloc};
    const char* names[] = {"create", "read", "write", "rename", "alloc"};
    std::uint64_t calls[5];
    for (int i = 0; i < 5; ++i) calls[i] = platform::faults::Calls(ops[i]);
    int walked = 0;
    for (int i = 0; i < 5; ++i) {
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
        ExpectNothingTwice("limit " + std::to_string(limit));
    }
}

// A failure at any step of a fill leaves the old store and the pad, or the store with the
// pad's bytes and an empty pad, or (after the pad was emptied) the old store: never the pad's
// bytes in both.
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
            EXPECT_TRUE(after == store + pad || after == store) << after.size();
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
        const Operation ops[] = {Operation::Create, Operation::Read, Operation::Write,
                                 Operation::Rename, Operation::Alloc};
        std::uint64_t calls[5];
        for (int i = 0; i < 5; ++i) calls[i] = platform::faults::Calls(ops[i]);
        for (int i = 0; i < 5; ++i) {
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

}  // namespace
}  // namespace tandrix
