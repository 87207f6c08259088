// The key store under crashes and a second instance. A child process runs a take, a fill or a
// key generation and is killed (SIGKILL) at its first, second, ... platform file call; after
// each, this process recovers as the next start does and accounts for every byte: each byte
// of store and pad as they were is in exactly one of the store, the pad or a complete
// KeyFile.txt. Then two instances race takes and fills while a producer that takes the
// store's lock keeps writing the pad.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "keys/key_generator.h"
#include "keys/key_store.h"
#include "robustness_fixture.h"
#include "support/program_runner.h"

namespace tandrix::robustness {
namespace {

class KeyStoreCrashTest : public RobustnessTest {
  public:
    void SetUp() override {
        RobustnessTest::SetUp();
        out_ = Path("out");
        keyPath_ = out_ + "/KeyFile.txt";
    }
    void TearDown() override {
        ::unsetenv("TANDRIX_TEST_NO_COLLAPSE");
        RobustnessTest::TearDown();
    }

    static test::ProgramRun Child(const std::vector<std::string>& args) {
        return test::RunProgram(TANDRIX_KEY_STORE_CHILD, args);
    }

    std::optional<std::string> Read(const std::string& path) const {
        if (!Exists(path))
            return std::nullopt;
        return ReadBytes(path);
    }

    // Names in the store's folder and the output folder that are neither the store, its lock
    // nor the key file: a leftover of ours.
    std::vector<std::string> Leftovers() const {
        return test::NamesBesides({KeyStoreFolder(), out_},
                                  {"keyblock.txt", "keyblock.lock", "KeyFile.txt"});
    }

    // How the pieces cover material: bytes in no piece, and bytes in more than one.
    struct Accounting {
        std::size_t lost = 0;
        std::size_t twice = 0;
        std::size_t foreign = 0;  // bytes of pieces that were never in the material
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
        for (const int count : cover) {
            accounting.lost += count == 0 ? 1 : 0;
            accounting.twice += count > 1 ? static_cast<std::size_t>(count - 1) : 0;
        }
        return accounting;
    }

    std::string out_;
    std::string keyPath_;
};

TEST_F(KeyStoreCrashTest, AKillAtEveryFileCallLosesNothingAndGivesNothingTwice) {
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
    };
    const Case cases[] = {
        {"a block-aligned take, collapsed", Op::kTake, 65536, 0, 5000, false},
        {"a take moved down in three chunks", Op::kTake, (5u << 19) + 3000, 0, 1000, true},
        {"a take of the whole store", Op::kTake, 4096, 0, 5000, false},
        {"a take moved down, its output medium gone at the next start", Op::kTake, 65536, 0, 5000,
         true, true},
        {"a take whose key file's name is taken: given back", Op::kTakePlanted, 65536, 0, 5000,
         false},
        {"the same, the store moved down", Op::kTakePlanted, 65536, 0, 5000, true},
        {"a fill", Op::kFill, 3000, 5000, 0, false},
        {"a fill that sets the store up", Op::kFill, 0, 5000, 0, false},
        {"a key generation replacing a key file", Op::kGenerate, 2048, 0, 3000, false},
    };
    struct Row {
        std::string name;
        int crashPoints = 0;
        int unchanged = 0;
        int done = 0;
        std::size_t lost = 0;
        std::size_t twice = 0;
        int leftovers = 0;
    };
    std::vector<Row> table;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Row row{c.name};
        if (c.noCollapse)
            ::setenv("TANDRIX_TEST_NO_COLLAPSE", "1", 1);
        else
            ::unsetenv("TANDRIX_TEST_NO_COLLAPSE");
        const std::string store = Pattern(c.store, 301);
        const std::string pad = Pattern(c.pad, 302);
        const std::string material = store + pad;
        const std::string olderKey = "an older key that decrypts something";
        for (std::uint64_t n = 1;; ++n) {
            Restore({});
            std::filesystem::create_directories(Path("data/Orvantek/Random"));
            std::filesystem::create_directories(out_);
            if (c.store != 0)
                WriteBytes(KeyStorePath(), store);
            if (c.pad != 0)
                WriteBytes(FirstPadPath(), pad);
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
            if (c.mediumGone && killed) {
                // A start without the medium keeps the journal and changes nothing; it says
                // why as long as the journal waits.
                const bool journal = Exists(KeyStoreFolder() + "/keyblock.journal");
                const std::optional<std::string> before = Read(KeyStorePath());
                std::filesystem::rename(out_, Path("away"));
                const KeyStoreState state = MeasureKeyStore();
                EXPECT_TRUE(state.status == KeyStoreStatus::kReady ||
                            (journal && state.status == KeyStoreStatus::kWaitingForMedium &&
                             state.folder == out_))
                    << n;
                if (state.status == KeyStoreStatus::kWaitingForMedium) {
                    EXPECT_EQ(TakeKeyFromStore(Path("elsewhere/KeyFile.txt")).result,
                              KeyTakeResult::kWaitingForMedium);
                    EXPECT_TRUE(Exists(KeyStoreFolder() + "/keyblock.journal"));
                }
                EXPECT_EQ(Read(KeyStorePath()), before) << n;
                std::filesystem::rename(Path("away"), out_);
            }
            // The next start.
            MeasureKeyStore();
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
                const Accounting accounting = Account(material, pieces);
                EXPECT_EQ(accounting.foreign, 0u) << n;
                row.lost += accounting.lost;
                row.twice += accounting.twice;
                const bool unchanged =
                    storeAfter.value_or("") == store && !key && padAfter.value_or("") == pad;
                (unchanged ? row.unchanged : row.done) += 1;
            }
            if (!killed)
                break;
            ++row.crashPoints;
        }
        EXPECT_GE(row.crashPoints, 3);
        EXPECT_EQ(row.lost, 0u);
        EXPECT_EQ(row.twice, 0u);
        EXPECT_EQ(row.leftovers, 0);
        table.push_back(row);
    }
    std::printf("%-45s %7s %10s %6s %6s %6s %10s\n", "operation", "crashes", "unchanged", "done",
                "lost", "twice", "leftovers");
    for (const Row& row : table)
        std::printf("%-45s %7d %10d %6d %6zu %6zu %10d\n", row.name.c_str(), row.crashPoints,
                    row.unchanged, row.done, row.lost, row.twice, row.leftovers);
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

    MeasureKeyStore();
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
