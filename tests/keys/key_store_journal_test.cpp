// The key store's journal against what no crash leaves: journals planted or damaged, with
// checksums right or wrong, files owned or writable by others, and the states a power cut
// or a failed flush may leave. Whatever the journal says, it changes no file it cannot
// account for, and no byte of key material ends in two places or in none.
#include "keys/key_store_journal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "keys/key_messages.h"
#include "keys/key_store.h"
#include "keys/staged_take_journal.h"
#include "keys_fixture.h"
#include "platform/fault_injection.h"
#include "ui/app_state.h"
#include "ui/key_store_presenter.h"

namespace tandrix {
namespace {

using platform::faults::Operation;
using test::KeysTest;

class KeyStoreJournalTest : public KeysTest {
  protected:
    void SetUp() override {
        KeysTest::SetUp();
        std::filesystem::create_directories(appData_ + "/Orvantek/Random");
        out_ = Path("out");
        keyPath_ = out_ + "/KeyFile.txt";
        App().outputDir = out_;
    }
    void TearDown() override {
        ::unsetenv("TANDRIX_TEST_NO_COLLAPSE");
        KeysTest::TearDown();
    }

    // A fresh store folder, lock included, an output folder, and the store.
    void Fresh(const std::string& store) {
        test::ResetForNextCase();
        App().outputDir = out_;
        std::error_code ignored;
        std::filesystem::permissions(KeyStoreFolder(), std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(appData_, ignored);
        std::filesystem::remove_all(out_, ignored);
        std::filesystem::create_directories(KeyStoreFolder());
        std::filesystem::permissions(KeyStoreFolder(), std::filesystem::perms::owner_all);
        std::filesystem::create_directories(out_);
        WriteBytes(KeyStorePath(), store);
        ASSERT_EQ(MeasureKeyStore(App()).status, KeyStoreStatus::kReady);
    }

    // A take's journal as the take writes it, its key staged beside KeyFile.txt.
    store::Journal StagedTake(std::uint64_t storeSize, std::uint64_t length) const {
        return test::StagedTakeJournal(out_, storeSize, length);
    }

    static void Medium(store::Journal& journal, const std::string& volume,
                       const std::string& volumePath, const std::string& mountPoint) {
        journal.volume = volume;
        journal.volumePath = volumePath;
        journal.mountPoint = mountPoint;
        journal.fsType = "vfat";
    }

    static void Replace(const std::string& path, const std::string& from, const std::string& to) {
        std::string bytes = ReadBytes(path);
        const std::size_t at = bytes.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        bytes.replace(at, from.size(), to);
        WriteBytes(path, bytes);
    }

    std::string out_;
    std::string keyPath_;
};

// Every file as it was, the journal's bytes moved to the name it is set aside under.
test::Snapshot SetAside(test::Snapshot files, const std::string& journal,
                        const std::string& damaged) {
    const auto it = files.find(journal);
    if (it != files.end()) {
        files[damaged] = it->second;
        files.erase(journal);
    }
    return files;
}

class PlantedJournalTest : public KeyStoreJournalTest {
  protected:
    // The next store operation sets the journal aside and changes no other file, and every
    // operation after it says so while the damaged journal stands there.
    void ExpectSetAsideAndNothingChanged() {
        const std::string journal = "data/Orvantek/Random/keyblock.journal";
        const test::Snapshot before = test::TakeSnapshot(dir_);
        ASSERT_EQ(before.count(journal), 1u);
        EXPECT_EQ(MeasureKeyStore(App()).damagedJournal, store::DamagedJournalPath());
        const test::Snapshot want = SetAside(before, journal, journal + ".damaged");
        EXPECT_EQ(test::SnapshotDifferences(want, test::TakeSnapshot(dir_)), "");
        EXPECT_EQ(MeasureKeyStore(App()).damagedJournal, store::DamagedJournalPath());
        std::error_code ignored;
        std::filesystem::permissions(KeyStoreFolder(), std::filesystem::perms::owner_all, ignored);
    }

    const std::string store_ = Pattern(200000, 7);
};

// Each case spoils the journal of a staged take as a take leaves it, KeyFile.txt's bytes
// staged beside it: before the journal is written (what it says, the files it names) or after
// (its bytes, its owner and rights, its folder's).
TEST_F(PlantedJournalTest, APlantedOrDamagedJournalChangesNothing) {
    const std::string letter = "the user's own letter";
    const auto fill = [&](store::Journal& journal, bool flushed, std::uint64_t storeSize,
                          std::uint64_t length) {
        WriteBytes(FirstPadPath(), Pattern(5000, 8));
        journal = store::Journal{};
        journal.kind = store::Journal::Kind::kFill;
        journal.flushed = flushed;
        journal.storeSize = storeSize;
        journal.length = length;
        journal.pad = FirstPadPath();
    };
    struct Case {
        const char* name;
        std::function<void(store::Journal&)> spoil;
        std::function<void()> after = nullptr;
        bool needsRoot = false;
    };
    const Case cases[] = {
        {"a fill of 2^40 bytes into an empty store",
         [&](store::Journal& journal) { fill(journal, false, 0, 1ull << 40); }},
        {"a fill whose store was flushed but is shorter than store and pad",
         [&](store::Journal& journal) { fill(journal, true, 190000, 5000); }},
        {"a staged take longer than the store",
         [&](store::Journal& journal) {
             journal.length = 300000;
             WriteBytes(journal.temporary, Pattern(300000, 9));
         }},
        {"a staged take whose temporary is the user's file",
         [&](store::Journal& journal) {
             journal.temporary = out_ + "/letter.doc";
             WriteBytes(journal.temporary, letter);
         }},
        {"a take not yet staged whose temporary is the user's file",
         [&](store::Journal& journal) {
             journal.staged = false;
             journal.temporary = out_ + "/letter.doc";
             WriteBytes(journal.temporary, letter);
         }},
        {"a staged take whose temporary is the store",
         [&](store::Journal& journal) {
             journal.temporary = KeyStorePath();
             journal.target = KeyStoreFolder() + "/KeyFile.txt";
         }},
        {"a staged take whose temporary is another name of the store",
         [&](store::Journal& journal) {
             std::filesystem::remove(journal.temporary);
             std::filesystem::create_hard_link(KeyStorePath(), journal.temporary);
             journal.length = store_.size();
         }},
        {"a staged take whose target is the user's file",
         [&](store::Journal& journal) {
             journal.target = out_ + "/letter.doc";
             WriteBytes(journal.target, letter);
         }},
        {"a staged take whose temporary is a link to the store",
         [&](store::Journal& journal) {
             std::filesystem::remove(journal.temporary);
             std::filesystem::create_symlink(KeyStorePath(), journal.temporary);
         }},
        {"a staged take whose temporary is in another folder",
         [&](store::Journal& journal) {
             journal.temporary = Path("other/.tandrix-take-abcde12345.tmp");
             WriteBytes(journal.temporary, store_.substr(0, 1024));
         }},
        {"a staged take whose medium path climbs out of its file system",
         [&](store::Journal& journal) { Medium(journal, "1234-ABCD", "/../etc", "/"); }},
        {"a staged take whose medium is named by a path",
         [&](store::Journal& journal) { Medium(journal, "../../sda1", "/", "/"); }},
        {"a staged take whose mount point is no absolute path",
         [&](store::Journal& journal) { Medium(journal, "", "", "media/../stick"); }},
        {"a staged take with a medium path but no UUID",
         [&](store::Journal& journal) { Medium(journal, "", "/keys", "/"); }},
        {"a fill that names a medium",
         [&](store::Journal& journal) {
             fill(journal, false, store_.size(), 5000);
             Medium(journal, "1234-ABCD", "/", "/");
         }},
        {"a staged take whose store size is off by 5",
         [&](store::Journal& journal) { journal.storeSize += 5; }},
        {"a journal whose checksum does not match its text",
         [&](store::Journal&) {
             WriteBytes(out_ + "/.tandrix-take-abcde12345.tmp", store_.substr(0, 2048));
         },
         [&] { Replace(store::JournalPath(), "length 1024\n", "length 2048\n"); }},
        {"a journal that others may write", [](store::Journal&) {},
         [] {
             std::filesystem::permissions(store::JournalPath(),
                                          std::filesystem::perms::others_write,
                                          std::filesystem::perm_options::add);
         }},
        {"a journal in a store folder that others may write", [](store::Journal&) {},
         [] {
             std::filesystem::permissions(KeyStoreFolder(), std::filesystem::perms::others_write,
                                          std::filesystem::perm_options::add);
         }},
        {"a journal owned by another account", [](store::Journal&) {},
         [] { ASSERT_EQ(::chown(store::JournalPath().c_str(), 65534, 65534), 0); }, true},
        {"a journal whose replace line was changed",
         [&](store::Journal& journal) { journal.replace = false; },
         [&] { Replace(store::JournalPath(), "replace 0\n", "replace 1\n"); }},
        {"a giving-back take that would replace",
         [&](store::Journal& journal) { journal.givingBack = true; }},
        {"a giving-back take whose store holds more than with its key",
         [&](store::Journal& journal) {
             journal.givingBack = true;
             journal.replace = false;
             journal.storeSize -= 5;
         }},
        {"a giving-back take whose store holds less than without its key",
         [&](store::Journal& journal) {
             journal.givingBack = true;
             journal.replace = false;
             journal.storeSize += journal.length + 5;
         }},
        {"a giving-back take without its temporary, its store neither size",
         [&](store::Journal& journal) {
             journal.givingBack = true;
             journal.replace = false;
             journal.storeSize += journal.length / 2;
             std::filesystem::remove(journal.temporary);
         }},
        {"a giving-back take whose temporary is not the key's length",
         [&](store::Journal& journal) {
             journal.givingBack = true;
             journal.replace = false;
             journal.storeSize += journal.length;
             WriteBytes(journal.temporary, store_.substr(0, 1000));
         }},
    };
    // The journal the cases spoil passes every check: it is finished.
    Fresh(store_);
    const store::Journal sound = StagedTake(store_.size(), 1024);
    WriteBytes(sound.temporary, store_.substr(0, 1024));
    ASSERT_TRUE(store::WriteJournal(sound));
    EXPECT_EQ(MeasureKeyStore(App()).damagedJournal, "");
    EXPECT_TRUE(ReadBytes(keyPath_) == store_.substr(0, 1024));
    EXPECT_TRUE(ReadBytes(KeyStorePath()) == store_.substr(1024));
    EXPECT_FALSE(Exists(store::JournalPath()));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        Fresh(store_);
        store::Journal journal = sound;
        WriteBytes(journal.temporary, store_.substr(0, 1024));
        c.spoil(journal);
        ASSERT_TRUE(store::WriteJournal(journal));
        if (c.after)
            c.after();
        ExpectSetAsideAndNothingChanged();
    }
}

// What a take that may not replace can leave when KeyFile.txt's name was taken before its
// rename, and what a take that replaces leaves at a link there: every byte ends once, in the
// store or in KeyFile.txt, what stands at the name is left alone unless the take replaces,
// and a link is replaced itself, the file it names never made.
TEST_F(KeyStoreJournalTest, ATakeWhoseNameIsTakenEndsWithEveryByteOnce) {
    const std::string store = Pattern(8192, 51);
    const std::string key = store.substr(0, 1024);
    const std::string rest = store.substr(1024);
    struct Case {
        const char* name;
        bool givingBack;
        bool replace;
        std::string storeOnDisk;
        bool temporaryStands;
        bool linkAtName;  // otherwise another program's file stands there
        std::string storeAfter;
        std::string keyFileAfter;  // "" when the name holds what stood there
    };
    const Case cases[] = {
        {"staged, cut, the name taken", false, false, rest, true, false, rest + key, ""},
        {"staged, not cut, a link at the name", false, false, store, true, true, rest + key, ""},
        {"giving back, at its cut size", true, false, rest, true, false, rest + key, ""},
        {"giving back, part of the key appended", true, false, rest + key.substr(0, 100), true,
         false, rest + key, ""},
        {"giving back, the key appended whole", true, false, rest + key, true, false, rest + key,
         ""},
        {"giving back, the temporary removed after the append", true, false, rest + key, false,
         false, rest + key, ""},
        {"staged, replacing a link at the name", false, true, rest, true, true, rest, key},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh(c.storeOnDisk);
        store::Journal journal = StagedTake(store.size(), key.size());
        journal.givingBack = c.givingBack;
        journal.replace = c.replace;
        if (c.temporaryStands)
            WriteBytes(journal.temporary, key);
        const std::string elsewhere = out_ + "/elsewhere.txt";
        if (c.linkAtName)
            std::filesystem::create_symlink(elsewhere, keyPath_);
        else
            WriteBytes(keyPath_, "another program's file");
        ASSERT_TRUE(store::WriteJournal(journal));

        const KeyStoreState state = MeasureKeyStore(App());
        EXPECT_EQ(state.status, KeyStoreStatus::kReady);
        EXPECT_EQ(state.damagedJournal, "");
        EXPECT_TRUE(ReadBytes(KeyStorePath()) == c.storeAfter);
        EXPECT_FALSE(Exists(journal.temporary));
        EXPECT_FALSE(Exists(store::JournalPath()));
        EXPECT_FALSE(Exists(elsewhere));
        if (!c.keyFileAfter.empty()) {
            EXPECT_FALSE(std::filesystem::is_symlink(keyPath_));
            EXPECT_TRUE(ReadBytes(keyPath_) == c.keyFileAfter);
        } else if (c.linkAtName) {
            EXPECT_TRUE(std::filesystem::is_symlink(keyPath_));
        } else {
            EXPECT_EQ(ReadBytes(keyPath_), "another program's file");
        }
    }
}

// A take moved down in 1 MiB chunks stops on a full disk after two of them; then a byte of
// A rename that may not replace, on a file system that cannot refuse to, gives KeyFile.txt as
// a second name of the temporary and then removes the temporary; stopped in between, both
// names hold the key. The name is the key's own, not another program's file: the key keeps
// it and never goes back to the store as well.
TEST_F(KeyStoreJournalTest, AKeyFileThatIsTheTemporaryItselfKeepsTheKey) {
    const std::string store = Pattern(8192, 52);
    const std::string key = store.substr(0, 1024);
    const std::string rest = store.substr(1024);
    Fresh(rest);
    store::Journal journal = StagedTake(store.size(), key.size());
    journal.replace = false;
    WriteBytes(journal.temporary, key);
    std::filesystem::create_hard_link(journal.temporary, keyPath_);
    ASSERT_TRUE(store::WriteJournal(journal));

    EXPECT_EQ(MeasureKeyStore(App()).status, KeyStoreStatus::kReady);
    EXPECT_TRUE(ReadBytes(KeyStorePath()) == rest);
    EXPECT_TRUE(ReadBytes(keyPath_) == key);
    EXPECT_FALSE(Exists(journal.temporary));
    EXPECT_FALSE(Exists(store::JournalPath()));
}

// its latest record is damaged.
TEST_F(PlantedJournalTest, ADamagedLatestMoveRecordChangesNothing) {
    Fresh(Pattern((4u << 20) + 3000, 7));
    ::setenv("TANDRIX_TEST_NO_COLLAPSE", "1", 1);
    // No room for a copy of the store's tail: it moves down in place, under records.
    platform::faults::FailNewFileAt(store::TailPath(), ENOSPC);
    platform::faults::FailWriteAfterBytes((3u << 20) + (1u << 19));
    KeyTakeRequest request;
    request.folder = out_;
    request.dataLength = 1024;
    EXPECT_EQ(TakeKey(App(), request).result, KeyTakeResult::kUnfinished);
    platform::faults::Reset();
    ::unsetenv("TANDRIX_TEST_NO_COLLAPSE");
    // The record with the highest sequence number is the latest.
    std::fstream journal(store::JournalPath(), std::ios::in | std::ios::out | std::ios::binary);
    std::uint64_t latest = 0;
    std::uint64_t latestAt = 0;
    for (std::uint64_t slot = 0; slot < 2; ++slot) {
        const std::uint64_t at = 4096 + slot * (32 + store::kCopyBlock);
        std::uint64_t sequence = 0;
        journal.seekg(static_cast<std::streamoff>(at));
        journal.read(reinterpret_cast<char*>(&sequence), sizeof sequence);
        if (journal.good() && sequence > latest) {
            latest = sequence;
            latestAt = at;
        }
    }
    ASSERT_GE(latest, 2u);
    journal.seekp(static_cast<std::streamoff>(latestAt + 32 + 100));
    journal.put('\x5a');
    journal.close();
    ASSERT_TRUE(journal.good() || !journal.is_open());
    ExpectSetAsideAndNothingChanged();
}

// The window and the start-up check tell of a damaged journal while it stands there, and go on
// with the store as it is; once it is removed, they say nothing more.
TEST_F(KeyStoreJournalTest, ADamagedJournalIsToldUntilItIsRemoved) {
    const std::string store = Pattern(4096, 3);
    Fresh(store);
    WriteBytes(store::JournalPath(), "phase S\nnot a journal\n");
    ::chmod(store::JournalPath().c_str(), 0600);
    const std::string told = DamagedJournalText(store::DamagedJournalPath()) + "\n";
    EXPECT_EQ(told, "A damaged KeyStore journal was set aside as \"" + store::DamagedJournalPath() +
                        "\": the KeyStore was not changed.\n");
    ::testing::internal::CaptureStderr();
    CheckKeyStore(nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), told);
    EXPECT_EQ(App().keyStoreLevel, 4096u);

    App().dataLength = 1000;
    ::testing::internal::CaptureStderr();
    TakeFromKeyStore(nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), told);
    EXPECT_EQ(ReadBytes(keyPath_), store.substr(0, 1024));
    EXPECT_EQ(ReadBytes(KeyStorePath()), store.substr(1024));

    std::filesystem::remove(store::DamagedJournalPath());
    ::testing::internal::CaptureStderr();
    CheckKeyStore(nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// What a power cut may leave of a fill: the store's new size on the disk without all of its
// data (out-of-order write-back), with or without the mark that the store was flushed, and the
// pad emptied or not. Recovery keeps every byte once: in the store or in the pad.
TEST_F(KeyStoreJournalTest, AFillCutByPowerHoldsEveryByteOnce) {
    const std::string store = Pattern(3000, 41);
    const std::string pad = Pattern(5000, 42);
    struct Case {
        const char* name;
        bool flushed;
        std::optional<std::string> storeOnDisk;  // nothing: the store's name is not there
        std::string padOnDisk;
        std::string storeAfter;
        std::string padAfter;
        std::uint64_t journalStore = 3000;
    };
    const Case cases[] = {
        {"the size reached the disk, the data did not", false, store + std::string(5000, '\0'), pad,
         store, pad},
        {"half the data reached the disk", false,
         store + pad.substr(0, 2500) + std::string(2500, '\0'), pad, store, pad},
        {"all of it reached the disk, the mark did not", false, store + pad, pad, store, pad},
        {"the mark reached the disk, the pad's emptying did not", true, store + pad, pad,
         store + pad, ""},
        {"the mark and the pad's emptying reached the disk", true, store + pad, "", store + pad,
         ""},
        // The fill made the store, then its journal: the journal's rename reached the disk,
        // the store's name in the same folder did not.
        {"a fill that sets the store up: the journal reached the disk, the store did not", false,
         std::nullopt, pad, "", pad, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh(c.storeOnDisk.value_or(""));
        if (!c.storeOnDisk)
            std::filesystem::remove(KeyStorePath());
        WriteBytes(FirstPadPath(), c.padOnDisk);
        store::Journal journal;
        journal.kind = store::Journal::Kind::kFill;
        journal.flushed = c.flushed;
        journal.storeSize = c.journalStore;
        journal.length = pad.size();
        journal.pad = FirstPadPath();
        ASSERT_TRUE(store::WriteJournal(journal));

        const KeyStoreState state = MeasureKeyStore(App());
        EXPECT_EQ(state.damagedJournal, "");
        EXPECT_EQ(ReadBytes(KeyStorePath()), c.storeAfter);
        EXPECT_EQ(ReadBytes(FirstPadPath()), c.padAfter);
        EXPECT_FALSE(Exists(store::JournalPath()));
        EXPECT_FALSE(Exists(store::DamagedJournalPath()));
    }
}

// A take stopped before its key was staged leaves part of the key in its temporary, bytes the
// store still holds. The journal goes only once the temporary's removal is on the disk: the
// two live in different folders, and a journal that went first would leave those bytes in
// two places after a power cut.
TEST_F(KeyStoreJournalTest, AnUnstagedTemporaryIsGoneOnTheDiskBeforeItsJournal) {
    const std::string store = Pattern(8192, 53);
    Fresh(store);
    store::Journal journal = StagedTake(store.size(), 1024);
    journal.staged = false;
    WriteBytes(journal.temporary, store.substr(0, 500));
    ASSERT_TRUE(store::WriteJournal(journal));

    platform::faults::FailNth(Operation::Flush, 1);
    EXPECT_EQ(MeasureKeyStore(App()).status, KeyStoreStatus::kUnfinished);
    platform::faults::Reset();
    EXPECT_TRUE(Exists(store::JournalPath()));
    EXPECT_EQ(MeasureKeyStore(App()).status, KeyStoreStatus::kReady);
    EXPECT_FALSE(Exists(store::JournalPath()));
    EXPECT_FALSE(Exists(journal.temporary));
    EXPECT_TRUE(ReadBytes(KeyStorePath()) == store);
}

// The same for a take whose staged mark could not be written: its key, whole and flushed in
// the temporary, is removed, and that removal is on the disk before the journal goes.
TEST_F(KeyStoreJournalTest, AKeyThatCouldNotBeMarkedStagedIsGoneOnTheDiskBeforeItsJournal) {
    const std::string store = Pattern(8192, 54);
    Fresh(store);
    KeyTakeRequest request;
    request.folder = out_;
    request.dataLength = 1024;
    // The intent journal's rename, then the staged mark's; the flushes: the intent journal,
    // the key, its folder, the staged mark's text, then the first after the key's removal.
    platform::faults::FailNth(Operation::Rename, 2);
    platform::faults::FailNth(Operation::Flush, 5);
    EXPECT_EQ(TakeKey(App(), request).result, KeyTakeResult::kCannotWriteKey);
    platform::faults::Reset();
    EXPECT_TRUE(Exists(store::JournalPath()));
    EXPECT_EQ(MeasureKeyStore(App()).status, KeyStoreStatus::kReady);
    EXPECT_FALSE(Exists(store::JournalPath()));
    EXPECT_FALSE(Exists(keyPath_));
    EXPECT_TRUE(ReadBytes(KeyStorePath()) == store);
    EXPECT_TRUE(std::filesystem::is_empty(out_));
}

// A flush that fails at any point of a fill, a take, or a button press that fills and then
// takes: the next store operation leaves every byte of store and pad in exactly one of the
// store, the pad or the key file.
TEST_F(KeyStoreJournalTest, AFailedFlushLosesNothing) {
    const std::string store = Pattern(3000, 51);
    const std::string pad = Pattern(5000, 52);
    enum class Op { kFill, kFillNewStore, kTake, kFillThenTake };
    struct Case {
        const char* name;
        Op op;
    };
    const Case cases[] = {
        {"a fill", Op::kFill},
        {"a fill that sets the store up", Op::kFillNewStore},
        {"a take", Op::kTake},
        {"a button press that fills first", Op::kFillThenTake},
    };
    const auto run = [&](const Case& c, std::uint64_t failingFlush) {
        Fresh(c.op == Op::kFillNewStore ? std::string() : store);
        if (c.op == Op::kFillNewStore)
            std::filesystem::remove(KeyStorePath());
        WriteBytes(FirstPadPath(), pad);
        App().dataLength = c.op == Op::kFillThenTake ? 6000 : 1000;
        App().keyStoreLevel = static_cast<std::uint32_t>(store.size());
        platform::faults::Reset();
        platform::faults::FailNth(Operation::Flush, static_cast<int>(failingFlush));
        ::testing::internal::CaptureStderr();
        switch (c.op) {
            case Op::kFill:
            case Op::kFillNewStore:
                RefillKeyStore(App());
                break;
            case Op::kTake:
                TakeKeyFromStore(App(), keyPath_, App().dataLength);
                break;
            case Op::kFillThenTake:
                KeyStoreCommand(nullptr);
                break;
        }
        ::testing::internal::GetCapturedStderr();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string material = (c.op == Op::kFillNewStore ? std::string() : store) + pad;
        run(c, 0);
        const std::uint64_t flushes = platform::faults::Calls(Operation::Flush);
        ASSERT_GE(flushes, 3u);
        for (std::uint64_t n = 1; n <= flushes; ++n) {
            SCOPED_TRACE("flush " + std::to_string(n));
            run(c, n);
            platform::faults::Reset();
            // The next start.
            MeasureKeyStore(App());
            const std::string storeAfter = Exists(KeyStorePath()) ? ReadBytes(KeyStorePath()) : "";
            const std::string padAfter = ReadBytes(FirstPadPath());
            const std::string key = Exists(keyPath_) ? ReadBytes(keyPath_) : "";
            // Key, store and pad, in the order their bytes came: the material once, whole.
            const std::string pieces = key + storeAfter + padAfter;
            EXPECT_EQ(pieces.size(), material.size()) << "store " << storeAfter.size() << ", pad "
                                                      << padAfter.size() << ", key " << key.size();
            EXPECT_TRUE(pieces == material) << "bytes lost or held twice";
            EXPECT_FALSE(Exists(store::JournalPath()));
            EXPECT_FALSE(Exists(store::DamagedJournalPath()));
        }
    }
}

}  // namespace
}  // namespace tandrix
