// The key store under crashes, I/O errors and a second instance. A child process runs a take,
// a fill or a key generation and is killed (SIGKILL) at its first, second, ... platform file
// call, or that call fails with EIO or ENOSPC in this process; after each, this process
// recovers as the next start does and accounts for every byte: each byte of store and pad as
// they were is in exactly one of the store, the pad or a complete KeyFile.txt, or was
// discarded with a key by a cut rounded to the block and counted so; a take onto a stick of a
// made-up mount table also meets the stick out and back. Then two instances race takes and
// fills while a producer that takes the store's lock keeps writing the pad.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "key_store_sweep_fixture.h"
#include "keys/key_generator.h"
#include "keys/key_store.h"
#include "keys/key_store_journal.h"
#include "platform/fault_injection.h"
#include "platform/testing/hooks.h"
#include "robustness_fixture.h"
#include "support/program_runner.h"
#include "ui/app_state.h"

namespace tandrix::robustness {
namespace {

class KeyStoreCrashTest : public KeyStoreSweepTest {
  public:
    void TearDown() override {
        ::unsetenv("TANDRIX_SWEEP_NO_ROOM_FOR_TAIL");
        KeyStoreSweepTest::TearDown();
    }

    static test::ProgramRun Child(const std::vector<std::string>& args) {
        return test::RunProgram(TANDRIX_KEY_STORE_CHILD, args);
    }

    // How the pieces cover material: bytes in no piece, and bytes in more than one.
    struct Accounting {
        std::size_t lost = 0;
        std::size_t twice = 0;
        std::size_t foreign = 0;    // bytes of pieces that were never in the material
        std::size_t firstLost = 0;  // where the lost bytes begin, when there are any
    };
    static Accounting Account(const std::string& material, const std::vector<std::string>& pieces) {
        Accounting accounting;
        std::vector<int> cover(material.size(), 0);
        for (const std::string& piece : pieces) {
            if (piece.empty())
                continue;
            const std::size_t at = material.find(piece);
            if (at == std::string::npos) {
                accounting.foreign += piece.size();
                continue;
            }
            for (std::size_t i = at; i < at + piece.size(); ++i) ++cover[i];
        }
        for (std::size_t i = 0; i < cover.size(); ++i) {
            const int count = cover[i];
            if (count == 0 && accounting.lost == 0)
                accounting.firstLost = i;
            accounting.lost += count == 0 ? 1 : 0;
            accounting.twice += count > 1 ? static_cast<std::size_t>(count - 1) : 0;
        }
        return accounting;
    }

    // An operation a sweep runs, on a store and a pad of its own.
    enum class Op { kTake, kTakePlanted, kFill, kGenerate };
    struct Case {
        const char* name;
        Op op;
        std::size_t store;  // 0: no store
        std::size_t pad;    // at the first location; 0: none
        std::uint32_t dataLength;
        bool noCollapse;
        // The output folder is gone at the next start (a medium pulled), and back later.
        bool mediumGone = false;
        // The file system has no room for a copy of the store's tail: it moves down in place.
        bool noRoomForTail = false;
        // The store counts as large: its cut is rounded up to the block, where the file
        // system collapses ranges.
        bool rounded = false;
    };

    // One operation's line of a sweep: its fault points, how many of them left everything as
    // it was or the operation done, and the bytes accounted wrongly.
    struct Row {
        std::string name;
        int points = 0;
        int unchanged = 0;
        int done = 0;
        std::size_t lost = 0;
        std::size_t twice = 0;
        int falseSuccess = 0;  // takes that answered success without their whole key
        int leftovers = 0;
        std::size_t discarded = 0;  // bytes discarded by rounded cuts, over all points
    };
    static void PrintTable(const char* points, const std::vector<Row>& table) {
        std::printf("%-60s %7s %10s %6s %6s %6s %8s %10s %10s\n", "operation", points, "unchanged",
                    "done", "lost", "twice", "success", "leftovers", "discarded");
        for (const Row& row : table)
            std::printf("%-60s %7d %10d %6d %6zu %6zu %8d %10d %10zu\n", row.name.c_str(),
                        row.points, row.unchanged, row.done, row.lost, row.twice, row.falseSuccess,
                        row.leftovers, row.discarded);
    }

    // Adds n's accounting of the pieces of material to row. The bytes that the store counts as
    // discarded by a rounded cut are missing, and only they: less than a block, right after
    // the key of keyLength bytes.
    static void Tally(Row& row, const std::string& material, const std::vector<std::string>& pieces,
                      bool unchanged, std::uint64_t n, std::size_t keyLength = 0,
                      std::uint32_t block = 0) {
        const Accounting accounting = Account(material, pieces);
        const std::size_t discarded = store::DiscardedTotal();
        EXPECT_EQ(accounting.foreign, 0u) << n;
        EXPECT_EQ(accounting.lost, discarded) << n;
        EXPECT_EQ(accounting.twice, 0u) << n;
        if (discarded != 0) {
            EXPECT_LT(discarded, block) << n;
            EXPECT_EQ(accounting.firstLost, keyLength) << n;
        }
        row.lost +=
            accounting.lost > discarded ? accounting.lost - discarded : discarded - accounting.lost;
        row.discarded += discarded;
        row.twice += accounting.twice;
        (unchanged ? row.unchanged : row.done) += 1;
    }

    // A fresh store folder and output folder with store and pad (none when empty), on a file
    // system as the case has it, for this process and its children.
    void Lay(const std::string& store, const std::string& pad, const Case& c) {
        ChooseCut(c.noCollapse, c.rounded);
        SetSwitch("TANDRIX_SWEEP_NO_ROOM_FOR_TAIL", c.noRoomForTail, "1");
        LayStoreAndPad(out_, store, pad);
    }
};

TEST_F(KeyStoreCrashTest, AKillAtEveryFileCallLosesNothingAndGivesNothingTwice) {
    const Case cases[] = {
        {"a block-aligned take, collapsed", Op::kTake, 65536, 0, 5000, false},
        {"a take without collapse: its tail copied", Op::kTake, (5u << 19) + 3000, 0, 1000, true},
        {"a take that is not block-aligned: its tail copied", Op::kTake, 65536 + 3000, 0, 1000,
         false},
        {"a take moved down in three chunks, no room for its tail", Op::kTake, (5u << 19) + 3000, 0,
         1000, true, false, true},
        {"a take from a large store, its cut rounded up to the block", Op::kTake, 65536 + 3000, 0,
         1000, false, false, false, true},
        {"the same, its key file's name taken: given back", Op::kTakePlanted, 65536 + 3000, 0, 1000,
         false, false, false, true},
        {"a take of the whole store", Op::kTake, 4096, 0, 5000, false},
        {"a take without collapse, its output medium gone at the next start", Op::kTake, 65536, 0,
         5000, true, true},
        {"a take whose key file's name is taken: given back", Op::kTakePlanted, 65536, 0, 5000,
         false},
        {"the same, without collapse", Op::kTakePlanted, 65536, 0, 5000, true},
        {"a fill", Op::kFill, 3000, 5000, 0, false},
        {"a fill that sets the store up", Op::kFill, 0, 5000, 0, false},
        {"a key generation replacing a key file", Op::kGenerate, 2048, 0, 3000, false},
    };
    std::vector<Row> table;
    const std::uint32_t block = test::CollapseBlockIn(Path(""));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.rounded && block == 0) {
            std::printf("skipped \"%s\": this file system cannot collapse ranges\n", c.name);
            continue;
        }
        Row row{c.name};
        const std::string store = Pattern(c.store, 301);
        const std::string pad = Pattern(c.pad, 302);
        const std::string material = store + pad;
        const std::string olderKey = "an older key that decrypts something";
        for (std::uint64_t n = 1;; ++n) {
            Lay(store, pad, c);
            if (c.op == Op::kGenerate)
                WriteBytes(keyPath_, olderKey);
            const std::string at = std::to_string(n);
            const std::string length = std::to_string(c.dataLength);
            const test::ProgramRun run =
                c.op == Op::kTake          ? Child({"take", out_, length, at})
                : c.op == Op::kTakePlanted ? Child({"take-planted", out_, length, at})
                : c.op == Op::kFill        ? Child({"fill", at})
                                           : Child({"generate", out_, length, at});
            const bool killed = run.signal == SIGKILL;
            ASSERT_TRUE(killed || run.status == 0) << run.err;
            test::ResetForNextCase();
            if (c.noRoomForTail)
                platform::faults::FailNewFileAt(store::TailPath(), ENOSPC);
            if (c.mediumGone && killed) {
                // A start without the medium keeps the journal and changes nothing; it says
                // why as long as the journal waits.
                const bool journal = Exists(KeyStoreFolder() + "/keyblock.journal");
                const std::optional<std::string> before = Read(KeyStorePath());
                std::filesystem::rename(out_, Path("away"));
                const KeyStoreState state = MeasureKeyStore(App());
                EXPECT_TRUE(state.status == KeyStoreStatus::kReady ||
                            (journal && state.status == KeyStoreStatus::kWaitingForMedium &&
                             state.folder == out_))
                    << n;
                if (state.status == KeyStoreStatus::kWaitingForMedium) {
                    EXPECT_EQ(
                        TakeKeyFromStore(App(), Path("elsewhere/KeyFile.txt"), App().dataLength)
                            .result,
                        KeyTakeResult::kWaitingForMedium);
                    EXPECT_TRUE(Exists(KeyStoreFolder() + "/keyblock.journal"));
                }
                EXPECT_EQ(Read(KeyStorePath()), before) << n;
                std::filesystem::rename(Path("away"), out_);
            }
            // The next start.
            MeasureKeyStore(App());
            const std::optional<std::string> storeAfter = Read(KeyStorePath());
            const std::optional<std::string> padAfter = Read(FirstPadPath());
            const std::optional<std::string> key = Read(keyPath_);
            std::filesystem::remove(Path("take-hold"));
            row.leftovers += static_cast<int>(Leftovers().size());
            for (const std::string& name : Leftovers()) ADD_FAILURE() << n << ": " << name;
            if (c.op == Op::kGenerate) {
                // The older key whole, or a new one whole; the store untouched.
                ASSERT_TRUE(key.has_value()) << n;
                const bool older = *key == olderKey;
                EXPECT_TRUE(older || key->size() == NextPowerOfTwo(c.dataLength)) << n;
                EXPECT_EQ(storeAfter, store);
                (older ? row.unchanged : row.done) += 1;
            } else {
                std::vector<std::string> pieces = {storeAfter.value_or(""), padAfter.value_or("")};
                if (c.op == Op::kTake && key)
                    pieces.push_back(*key);
                // The planted file is the only thing at the key's name: the key went back, to
                // the store's end.
                if (c.op == Op::kTakePlanted) {
                    EXPECT_TRUE(!key || *key == "planted") << n;
                    const std::size_t keyLength = NextPowerOfTwo(c.dataLength);
                    if (pieces[0].size() >= keyLength && material.find(pieces[0]) != 0) {
                        const std::size_t at = pieces[0].size() - keyLength;
                        pieces.push_back(pieces[0].substr(at));
                        pieces[0].resize(at);
                    }
                }
                Tally(row, material, pieces,
                      storeAfter.value_or("") == store && !key && padAfter.value_or("") == pad, n,
                      NextPowerOfTwo(c.dataLength), block);
            }
            if (!killed)
                break;
            ++row.points;
        }
        EXPECT_GE(row.points, 3);
        EXPECT_EQ(row.lost, 0u);
        EXPECT_EQ(row.twice, 0u);
        EXPECT_EQ(row.leftovers, 0);
        table.push_back(row);
    }
    PrintTable("crashes", table);
}

// The same accounting with an I/O error instead of a kill: the nth platform file call of a
// take, a fill or a take that fills first fails with EIO or ENOSPC, then the next store
// operation recovers. A take that answers success has its whole key in KeyFile.txt.
TEST_F(KeyStoreCrashTest, AnIOErrorAtEveryFileCallLosesNothingAndGivesNothingTwice) {
    const Case cases[] = {
        {"a block-aligned take, collapsed", Op::kTake, 65536, 0, 5000, false},
        {"a take without collapse: its tail copied", Op::kTake, 65536 + 3000, 0, 1000, true},
        {"a take moved down, no room for its tail", Op::kTake, 65536 + 3000, 0, 1000, true, false,
         true},
        {"a take from a large store, its cut rounded up", Op::kTake, 65536 + 3000, 0, 1000, false,
         false, false, true},
        {"a take that fills first", Op::kTake, 3000, 5000, 5000, false},
        {"a fill", Op::kFill, 3000, 5000, 0, false},
        {"a fill that sets the store up", Op::kFill, 0, 5000, 0, false},
    };
    std::vector<Row> table;
    const std::uint32_t block = test::CollapseBlockIn(Path(""));
    for (const bool named : {false, true}) {
        if (named)
            ::setenv("TANDRIX_TEST_NAMED_TEMPORARY", "1", 1);
        else
            ::unsetenv("TANDRIX_TEST_NAMED_TEMPORARY");
        for (const int error : {EIO, ENOSPC}) {
            for (const Case& c : cases) {
                const std::string name = std::string(c.name) +
                                         (error == EIO ? ", EIO" : ", ENOSPC") +
                                         (named ? ", named" : ", unnamed");
                SCOPED_TRACE(name);
                if (c.rounded && block == 0) {
                    std::printf("skipped \"%s\": this file system cannot collapse ranges\n",
                                name.c_str());
                    continue;
                }
                Row row{name};
                const std::string store = Pattern(c.store, 311);
                const std::string pad = Pattern(c.pad, 312);
                const std::string material = store + pad;
                const auto run = [&](std::uint64_t failAt) {
                    Lay(store, pad, c);
                    test::ResetForNextCase();
                    const auto noRoom = [&] {
                        if (c.noRoomForTail)
                            platform::faults::FailNewFileAt(store::TailPath(), ENOSPC);
                    };
                    noRoom();
                    platform::faults::FailFileCall(failAt, error);
                    KeyTake take;
                    if (c.op == Op::kTake) {
                        KeyTakeRequest request;
                        request.folder = out_;
                        request.dataLength = c.dataLength;
                        request.acceptSmall = true;
                        take = TakeKey(App(), request);
                    } else {
                        RefillKeyStore(App());
                    }
                    const std::uint64_t calls = platform::faults::FileCalls();
                    platform::faults::Reset();
                    noRoom();
                    // The next start.
                    MeasureKeyStore(App());
                    const std::optional<std::string> storeAfter = Read(KeyStorePath());
                    const std::optional<std::string> padAfter = Read(FirstPadPath());
                    const std::optional<std::string> key = Read(keyPath_);
                    if (take.result == KeyTakeResult::kTaken &&
                        (!key || key->size() != take.keyLength)) {
                        ++row.falseSuccess;
                        ADD_FAILURE() << failAt << ": a take answered success without its key";
                    }
                    row.leftovers += static_cast<int>(Leftovers().size());
                    for (const std::string& left : Leftovers())
                        ADD_FAILURE() << failAt << ": " << left;
                    const std::vector<std::string> pieces = {
                        storeAfter.value_or(""), padAfter.value_or(""), key.value_or("")};
                    Tally(row, material, pieces,
                          storeAfter.value_or("") == store && !key && padAfter.value_or("") == pad,
                          failAt, NextPowerOfTwo(c.dataLength), block);
                    return calls;
                };
                const std::uint64_t calls = run(0);
                row = Row{name};
                for (std::uint64_t n = 1; n <= calls; ++n) {
                    run(n);
                    ++row.points;
                }
                EXPECT_GE(row.points, 3);
                table.push_back(row);
            }
        }
    }
    ::unsetenv("TANDRIX_TEST_NAMED_TEMPORARY");
    PrintTable("faults", table);
}

// A take whose key folder is a stick's (a made-up mount table names a vfat file system by its
// UUID there), killed at every file call. At the next start the stick is in, or it is out (its
// mount point folder left, empty) and then back: out, the store waits and changes nothing;
// back, the take is finished or undone on it. Either way no byte is lost and none is twice.
TEST_F(KeyStoreCrashTest, AKillAtEveryFileCallOfATakeOntoAStickLosesNothing) {
    const std::string media = Path("media");
    const std::string stick = Path("mnt/stick");
    const std::string root = std::filesystem::canonical(dir_).string();
    const auto mount = [&](bool in) {
        std::string table = "20 1 0:30 / " + root + " rw - tmpfs tmpfs rw\n";
        if (in)
            table += "21 20 8:17 / " + root + "/mnt/stick rw - vfat " + media + "/dev/sdb1 rw\n";
        WriteBytes(media + "/mountinfo", table);
    };
    const auto layMedia = [&] {
        std::filesystem::create_directories(media + "/dev");
        std::filesystem::create_directories(media + "/sys");
        std::filesystem::create_directories(media + "/by-uuid");
        WriteBytes(media + "/dev/sdb1", "");
        std::filesystem::create_symlink("../dev/sdb1", media + "/by-uuid/1234-ABCD");
        std::filesystem::create_directories(stick);
        mount(true);
    };
    struct MediumCase {
        const char* name;
        bool noCollapse;
        bool noRoomForTail;
        bool goneAndBack;
    };
    const MediumCase cases[] = {
        {"a take onto a stick, the stick in at the next start", false, false, false},
        {"a take onto a stick, out at the next start and back", false, false, true},
        {"a take with its tail copied onto a stick, out at the next start and back", true, false,
         true},
        {"a take moved down onto a stick, out at the next start and back", true, true, true},
    };
    platform::UseFakeMountsForTesting(media + "/mountinfo", media + "/sys", media + "/by-uuid");
    std::vector<Row> table;
    for (const MediumCase& c : cases) {
        SCOPED_TRACE(c.name);
        Row row{c.name};
        int waited = 0;
        const std::string store = Pattern(65536, 321);
        for (std::uint64_t n = 1;; ++n) {
            Lay(store, "", Case{c.name, Op::kTake, 0, 0, 0, c.noCollapse, false, c.noRoomForTail});
            layMedia();
            const test::ProgramRun run =
                Child({"take-on-medium", media, stick, "5000", std::to_string(n)});
            const bool killed = run.signal == SIGKILL;
            ASSERT_TRUE(killed || run.status == 0) << run.err;
            test::ResetForNextCase();
            if (c.goneAndBack && killed) {
                const bool journal = Exists(KeyStoreFolder() + "/keyblock.journal");
                const std::optional<std::string> before = Read(KeyStorePath());
                std::filesystem::rename(stick, Path("away"));
                std::filesystem::create_directories(stick);
                mount(false);
                const KeyStoreState state = MeasureKeyStore(App());
                EXPECT_TRUE(state.status == KeyStoreStatus::kReady ||
                            (journal && state.status == KeyStoreStatus::kWaitingForMedium &&
                             state.folder == stick))
                    << n;
                waited += state.status == KeyStoreStatus::kWaitingForMedium ? 1 : 0;
                EXPECT_EQ(Read(KeyStorePath()), before) << n;
                EXPECT_TRUE(std::filesystem::is_empty(stick)) << n;
                std::filesystem::remove(stick);
                std::filesystem::rename(Path("away"), stick);
                mount(true);
            }
            // The next start, the stick in.
            MeasureKeyStore(App());
            const std::optional<std::string> storeAfter = Read(KeyStorePath());
            const std::optional<std::string> key = Read(stick + "/KeyFile.txt");
            const std::vector<std::string> left = test::NamesBesides(
                {KeyStoreFolder(), stick}, {"keyblock.txt", "keyblock.lock", "KeyFile.txt"});
            row.leftovers += static_cast<int>(left.size());
            for (const std::string& name : left) ADD_FAILURE() << n << ": " << name;
            Tally(row, store, {storeAfter.value_or(""), key.value_or("")},
                  storeAfter.value_or("") == store && !key, n);
            if (!killed)
                break;
            ++row.points;
        }
        EXPECT_GE(row.points, 3);
        // The sweep reached the points where the key waits on the stick.
        if (c.goneAndBack) {
            EXPECT_GT(waited, 0);
        }
        EXPECT_EQ(row.lost, 0u);
        EXPECT_EQ(row.twice, 0u);
        EXPECT_EQ(row.leftovers, 0);
        table.push_back(row);
    }
    platform::UseFakeMountsForTesting("", "");
    PrintTable("crashes", table);
}

// Bytes that say where they stand: byte g of the producer's output is byte g % 4 of a 32-bit
// word counting with g / 4, so that any piece of it is found at exactly one place.
std::string Produced(std::size_t from, std::size_t count) {
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t g = from + i;
        const std::uint32_t word = 77u + static_cast<std::uint32_t>(g / 4) * 2654435761u;
        bytes[i] = static_cast<char>(word >> (8 * (g % 4)));
    }
    return bytes;
}

TEST_F(KeyStoreCrashTest, TwoInstancesAndALockingProducerAccountForEveryByte) {
    constexpr int kChunks = 150;
    constexpr std::size_t kChunk = 1500;
    Restore({});
    std::filesystem::create_directories(Path("data/Orvantek/Random"));
    std::filesystem::create_directories(Path("data/Orvantek/Tockwell"));
    std::filesystem::create_directories(Path("out-a"));
    std::filesystem::create_directories(Path("out-b"));
    std::filesystem::create_directories(Path("handout"));
    const std::string lockPath = KeyStoreLockPath();
    const std::string padPath = FirstPadPath();
    // A producer as the read-me asks for one: it adds to the pad only while it holds the
    // store's lock.
    const auto produce = [&](int i) {
        const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(lock, 0);
        ASSERT_EQ(::flock(lock, LOCK_EX), 0);
        {
            std::ofstream pad(padPath, std::ios::binary | std::ios::app);
            const std::string bytes = Produced(static_cast<std::size_t>(i) * kChunk, kChunk);
            pad.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            ASSERT_TRUE(pad.good());
        }
        ::close(lock);
    };
    // A first part before the instances start, so that they find material from the start.
    constexpr int kFirst = 30;
    for (int i = 0; i < kFirst; ++i) produce(i);
    std::thread producer([&] {
        for (int i = kFirst; i < kChunks; ++i) {
            produce(i);
            std::this_thread::yield();
        }
    });
    test::StartedProgram a =
        test::StartProgram(TANDRIX_KEY_STORE_CHILD, {"race", Path("out-a"), Path("handout"), "40"});
    test::StartedProgram b =
        test::StartProgram(TANDRIX_KEY_STORE_CHILD, {"race", Path("out-b"), Path("handout"), "40"});
    const test::ProgramRun ranA = test::WaitForProgram(a);
    const test::ProgramRun ranB = test::WaitForProgram(b);
    producer.join();
    EXPECT_EQ(ranA.status, 0) << ranA.err;
    EXPECT_EQ(ranB.status, 0) << ranB.err;

    MeasureKeyStore(App());
    const std::string material = Produced(0, kChunks * kChunk);
    std::vector<std::string> pieces = {Exists(KeyStorePath()) ? ReadBytes(KeyStorePath()) : "",
                                       ReadBytes(padPath)};
    std::size_t keys = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Path("handout"))) {
        pieces.push_back(ReadBytes(entry.path().string()));
        ++keys;
    }
    const Accounting accounting = Account(material, pieces);
    EXPECT_EQ(accounting.lost, 0u);
    EXPECT_EQ(accounting.twice, 0u);
    EXPECT_EQ(accounting.foreign, 0u);
    EXPECT_GT(keys, 0u);
    std::printf("%zu keys handed out; %zu bytes in the store, %zu in the pad, of %zu\n", keys,
                pieces[0].size(), pieces[1].size(), material.size());
}

}  // namespace
}  // namespace tandrix::robustness
