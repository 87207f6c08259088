// The key store under power cuts. A take or a fill runs once with its file calls recorded
// (platform/file_log.h); for every point between two of its calls, the model of
// power_cut_model.h builds what a power cut there may leave of the store's folder, the pads'
// and the key's: nothing unflushed kept, all of it, names and sizes without data, data without
// them, and a seeded sample of the rest kept out of order. Each state is laid into the test's
// folder, the next store operation recovers as the next start does, and every byte of store
// and pad as they were is accounted for: in exactly one of the store, the pad or the key file,
// and the store holds no byte that was never key material.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "key_store_sweep_fixture.h"
#include "keys/key_generator.h"
#include "keys/key_store.h"
#include "keys/key_store_journal.h"
#include "platform/fault_injection.h"
#include "platform/file_log.h"
#include "platform/files.h"
#include "platform/unique_handle.h"
#include "power_cut_model.h"
#include "robustness_fixture.h"
#include "ui/app_state.h"

namespace tandrix::robustness {
namespace {

constexpr std::uint32_t kSeed = 401;
// Random subsets of the unflushed changes tried at each point, besides the four fixed ones.
constexpr std::size_t kSamples = 8;
// Of the states that leave a journal, so many spread over the operation have their recovery
// cut, with this many random subsets at each of the recovery's points.
constexpr int kRecoveries = 5;
constexpr std::size_t kRecoverySamples = 4;

// Which byte of Pattern(size, seed) a piece of it starts with, from the word it holds: every
// word of the pattern counts up with its position.
class PatternPositions {
  public:
    PatternPositions(const std::string& material, std::uint32_t seed)
        : material_(material), offset_(seed * 40503u) {
        inverse_ = kStep;
        for (int i = 0; i < 5; ++i) inverse_ *= 2u - kStep * inverse_;
    }

    // Where piece[at] stands in the material, when the bytes from there are the material's.
    std::optional<std::size_t> Locate(const std::string& piece, std::size_t at) const {
        for (std::size_t shift = 0; shift < 4 && at + shift + 4 <= piece.size(); ++shift) {
            std::uint32_t word = 0;
            for (std::size_t b = 0; b < 4; ++b)
                word |=
                    static_cast<std::uint32_t>(static_cast<unsigned char>(piece[at + shift + b]))
                    << (8 * b);
            const std::uint64_t position = std::uint64_t{(word - offset_) * inverse_} * 4;
            if (position < shift || position - shift >= material_.size())
                continue;
            if (Matches(piece, at, position - shift))
                return position - shift;
        }
        return std::nullopt;
    }

    // Whether the next few bytes of piece from at are those of the material from position.
    bool Matches(const std::string& piece, std::size_t at, std::size_t position) const {
        const std::size_t count =
            std::min<std::size_t>({4, piece.size() - at, material_.size() - position});
        return count > 0 && piece.compare(at, count, material_, position, count) == 0;
    }

  private:
    static constexpr std::uint32_t kStep = 2654435761u;
    const std::string& material_;
    std::uint32_t offset_;
    std::uint32_t inverse_ = 0;
};

struct Accounting {
    std::size_t lost = 0;
    std::size_t twice = 0;
    std::size_t foreign = 0;  // bytes in the pieces that were never material: zeros of a hole
    // Where the lost bytes begin and end, when there are any.
    std::size_t firstLost = 0;
    std::size_t endLost = 0;
};

// How the pieces cover the material, run by run: a piece may hold several runs of it (a key
// given back behind the store's rest) and bytes that are none of it.
Accounting Account(const std::string& material, std::uint32_t seed,
                   const std::vector<std::string>& pieces) {
    const PatternPositions positions(material, seed);
    std::vector<int> cover(material.size(), 0);
    Accounting accounting;
    for (const std::string& piece : pieces) {
        std::optional<std::size_t> position;
        for (std::size_t at = 0; at < piece.size(); ++at) {
            if (!position || *position >= material.size() ||
                !positions.Matches(piece, at, *position))
                position = positions.Locate(piece, at);
            if (!position) {
                ++accounting.foreign;
                continue;
            }
            ++cover[(*position)++];
        }
    }
    for (std::size_t i = 0; i < cover.size(); ++i) {
        const int count = cover[i];
        if (count == 0 && accounting.lost == 0)
            accounting.firstLost = i;
        if (count == 0)
            accounting.endLost = i + 1;
        accounting.lost += count == 0 ? 1 : 0;
        accounting.twice += count > 1 ? static_cast<std::size_t>(count - 1) : 0;
    }
    return accounting;
}

enum class Op { kTake, kTakeGivingBack, kFill };
// How a take cut the store: not at all (a fill, a take of the whole store), by collapsing its
// front, by renaming a copy of its tail over it, or by moving its rest down in place.
enum class Cut { kNone, kCollapsed, kTailCopied, kMovedDown };
struct Case {
    const char* name;
    Op op;
    std::size_t store;  // 0: no store
    std::size_t pad;    // at the first location; 0: none
    std::uint32_t dataLength;
    bool noCollapse;
    // The way the take cuts the store, as its calls show.
    Cut cut;
    // The file system has no room for a copy of the store's tail: it moves down in place.
    bool noRoomForTail = false;
    // The store counts as large: its cut is rounded up to the block, where the file system
    // collapses ranges.
    bool rounded = false;
};

// Each path of take and fill. A new way of cutting or filling is covered by a row here.
const Case kCases[] = {
    {"a block-aligned take, collapsed", Op::kTake, 65536, 0, 5000, false, Cut::kCollapsed},
    {"a take that is not block-aligned: its tail copied", Op::kTake, 65536 + 3000, 0, 1000, false,
     Cut::kTailCopied},
    {"a take without collapse: its tail copied", Op::kTake, 65536 + 3000, 0, 1000, true,
     Cut::kTailCopied},
    {"a take without collapse: a tail of over a MiB copied", Op::kTake, (1u << 20) + 70000, 0, 1000,
     true, Cut::kTailCopied},
    {"a take moved down in place, no room for its tail", Op::kTake, 65536 + 3000, 0, 1000, true,
     Cut::kMovedDown, true},
    {"a take moved down in two chunks, no room for its tail", Op::kTake, (1u << 20) + 70000, 0,
     1000, true, Cut::kMovedDown, true},
    {"a take from a large store, its cut rounded up to the block", Op::kTake, 65536 + 3000, 0, 1000,
     false, Cut::kCollapsed, false, true},
    {"the same, its key file's name taken: given back", Op::kTakeGivingBack, 65536 + 3000, 0, 1000,
     false, Cut::kCollapsed, false, true},
    {"a take of the whole store", Op::kTake, 4096, 0, 5000, false, Cut::kNone},
    {"a take that fills first", Op::kTake, 3000, 5000, 5000, false, Cut::kNone},
    {"a take whose key file's name is taken: given back", Op::kTakeGivingBack, 65536, 0, 5000,
     false, Cut::kCollapsed},
    {"the same, without collapse: its tail copied", Op::kTakeGivingBack, 65536, 0, 5000, true,
     Cut::kTailCopied},
    {"a fill", Op::kFill, 3000, 5000, 0, false, Cut::kNone},
    {"a fill that sets the store up", Op::kFill, 0, 5000, 0, false, Cut::kNone},
};

// How the calls of log cut the store, the file of inode store (0: none stood).
Cut CutIn(const std::vector<platform::file_log::Entry>& log, std::uint64_t store) {
    using platform::file_log::Kind;
    Cut cut = Cut::kNone;
    for (const platform::file_log::Entry& entry : log) {
        if (entry.kind == Kind::kRename && entry.path == store::TailPath() &&
            entry.to == KeyStorePath())
            return Cut::kTailCopied;
        if (store != 0 && entry.inode == store && entry.kind == Kind::kCollapse)
            cut = Cut::kCollapsed;
        if (store != 0 && entry.inode == store && entry.kind == Kind::kWrite && entry.offset == 0 &&
            cut == Cut::kNone)
            cut = Cut::kMovedDown;
    }
    return cut;
}

class KeyStorePowerCutTest : public KeyStoreSweepTest {
  public:
    void SetUp() override {
        KeyStoreSweepTest::SetUp();
        block_ = test::CollapseBlockIn(Path(""));
    }
    void TearDown() override {
        ::unsetenv("TANDRIX_TEST_TAKE_HOLD");
        KeyStoreSweepTest::TearDown();
    }

    struct Row {
        std::string name;
        int points = 0;
        int states = 0;
        std::size_t lost = 0;
        std::size_t twice = 0;
        std::size_t foreign = 0;
        int leftovers = 0;
        std::size_t discarded = 0;  // bytes discarded by rounded cuts, over all states
    };

    static void PrintTable(const char* points, const std::vector<Row>& table) {
        std::printf("%-60s %7s %7s %6s %6s %8s %10s %10s\n", "operation", points, "states", "lost",
                    "twice", "foreign", "leftovers", "discarded");
        for (const Row& row : table)
            std::printf("%-60s %7d %7d %6zu %6zu %8zu %10d %10zu\n", row.name.c_str(), row.points,
                        row.states, row.lost, row.twice, row.foreign, row.leftovers, row.discarded);
    }

    // The process as the next start finds it, on a file system as the case has it.
    static void Restart(const Case& c) {
        test::ResetForNextCase();
        if (c.noRoomForTail)
            platform::faults::FailNewFileAt(store::TailPath(), ENOSPC);
    }

    // The store, the pad and the output folder as a case starts, the store's lock made by a
    // first operation as the program's start makes it.
    void Lay(const Case& c, const std::string& store, const std::string& pad) {
        ChooseCut(c.noCollapse, c.rounded);
        LayStoreAndPad(out_, store, pad);
        MeasureKeyStore(App());
        Restart(c);
    }

    // The case's operation, as the program runs it. A take whose key file's name is taken
    // meets a file that another program writes there once the take has decided.
    void Run(const Case& c) {
        if (c.op == Op::kFill) {
            RefillKeyStore(App());
            return;
        }
        KeyTakeRequest request;
        request.folder = out_;
        request.dataLength = c.dataLength;
        request.acceptSmall = true;
        request.replace = c.op == Op::kTake;
        if (c.op == Op::kTake) {
            TakeKey(App(), request);
            return;
        }
        const std::string hold = Path("take-hold");
        ::setenv("TANDRIX_TEST_TAKE_HOLD", hold.c_str(), 1);
        std::thread planter([&] {
            while (!std::filesystem::exists(hold)) std::this_thread::yield();
            const platform::UniqueHandle planted(
                platform::CreateFileA(keyPath_.c_str(), platform::GENERIC_WRITE, 0,
                                      platform::CREATE_NEW, platform::FILE_ATTRIBUTE_NORMAL));
            platform::DWORD written = 0;
            EXPECT_TRUE(platform::WriteFile(planted.get(), "planted", 7, &written));
            std::filesystem::remove(hold);
        });
        TakeKey(App(), request);
        planter.join();
        ::unsetenv("TANDRIX_TEST_TAKE_HOLD");
    }

    // Lays state, recovers as the next start does and adds the accounting to row. The bytes
    // that the store counts as discarded by a rounded cut are missing, and only they: less than
    // a block, right after the key.
    void Recover(Row& row, const DiskState& state, const std::string& material, const Case& c,
                 std::size_t point) {
        LayState(dir_, state);
        Restart(c);
        MeasureKeyStore(App());
        std::vector<std::string> pieces = {Read(KeyStorePath()).value_or(""),
                                           Read(FirstPadPath()).value_or("")};
        const std::optional<std::string> key = Read(keyPath_);
        // The other program's file, or what a power cut left of it, is no key.
        if (key && (c.op != Op::kTakeGivingBack || key->size() > 7))
            pieces.push_back(*key);
        const Accounting accounting = Account(material, kSeed, pieces);
        const std::size_t discarded = store::DiscardedTotal();
        EXPECT_EQ(accounting.lost, discarded) << "point " << point;
        EXPECT_EQ(accounting.twice, 0u) << "point " << point;
        EXPECT_EQ(accounting.foreign, 0u) << "point " << point;
        if (discarded != 0) {
            EXPECT_LT(discarded, block_) << "point " << point;
            EXPECT_EQ(accounting.firstLost, NextPowerOfTwo(c.dataLength)) << "point " << point;
            EXPECT_EQ(accounting.endLost - accounting.firstLost, accounting.lost)
                << "point " << point;
        }
        row.lost +=
            accounting.lost > discarded ? accounting.lost - discarded : discarded - accounting.lost;
        row.discarded += discarded;
        row.twice += accounting.twice;
        row.foreign += accounting.foreign;
        const std::vector<std::string> left = Leftovers();
        row.leftovers += static_cast<int>(left.size());
        for (const std::string& name : left) ADD_FAILURE() << "point " << point << ": " << name;
        ++row.states;
    }

    // Calls visit(point, state) for every state a power cut may leave at each point of log,
    // model standing for the files before its first call. Answers the number of points.
    template <typename Visit>
    static int ForEachCut(PowerCutModel model, const std::vector<platform::file_log::Entry>& log,
                          std::size_t samples, std::mt19937& random, const Visit& visit) {
        for (std::size_t point = 0; point <= log.size(); ++point) {
            if (point > 0)
                model.Replay({log[point - 1]});
            for (const DiskState& state : model.States(samples, random)) visit(point, state);
        }
        for (const std::string& call : model.Unmodelled()) ADD_FAILURE() << call;
        return static_cast<int>(log.size()) + 1;
    }

    // The case laid out, its operation run with its calls recorded: the model of the files
    // before it and its calls, which cut the store the way the row says.
    std::pair<PowerCutModel, std::vector<platform::file_log::Entry>> Record(
        const Case& c, const std::string& material) {
        Lay(c, material.substr(0, c.store), material.substr(c.store));
        struct stat info {};
        const std::uint64_t store = ::stat(KeyStorePath().c_str(), &info) == 0
                                        ? static_cast<std::uint64_t>(info.st_ino)
                                        : 0;
        PowerCutModel model(dir_);
        platform::file_log::Start();
        Run(c);
        std::vector<platform::file_log::Entry> log = platform::file_log::Stop();
        EXPECT_EQ(CutIn(log, store), c.cut);
        return {std::move(model), std::move(log)};
    }

    // Whether a row runs here: a rounded cut needs a file system that collapses ranges.
    bool Runs(const Case& c) const {
        if (!c.rounded || block_ != 0)
            return true;
        std::printf("skipped \"%s\": this file system cannot collapse ranges\n", c.name);
        return false;
    }

    std::uint32_t block_ = 0;  // the collapse block of the test's folder; 0: none
};

TEST_F(KeyStorePowerCutTest, APowerCutAtEveryPointLosesNothingAndGivesNothingTwice) {
    std::vector<Row> table;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        if (!Runs(c))
            continue;
        Row row{c.name};
        const std::string material = Pattern(c.store + c.pad, kSeed);
        auto [model, log] = Record(c, material);
        std::mt19937 random(kSeed);
        row.points = ForEachCut(std::move(model), log, kSamples, random,
                                [&](std::size_t point, const DiskState& state) {
                                    Recover(row, state, material, c, point);
                                });
        EXPECT_GE(row.points, 10);
        table.push_back(row);
    }
    PrintTable("points", table);
}

// The recovery cut by a second power cut: a few of the states above that leave a journal are
// recovered with the recovery's calls recorded, and every state a power cut during that
// recovery may leave is recovered in turn and accounted for.
TEST_F(KeyStorePowerCutTest, APowerCutDuringTheRecoveryLosesNothingAndGivesNothingTwice) {
    std::vector<Row> table;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        if (!Runs(c))
            continue;
        Row row{c.name};
        const std::string material = Pattern(c.store + c.pad, kSeed);
        auto [model, log] = Record(c, material);
        const std::string journal = KeyStoreFolder() + "/keyblock.journal";
        // The same seed draws the same states twice: first counted, then every so many cut.
        int withJournal = 0;
        std::mt19937 counting(kSeed);
        ForEachCut(model, log, kSamples, counting, [&](std::size_t, const DiskState& state) {
            withJournal += static_cast<int>(state.files.count(journal));
        });
        const int every = std::max(1, withJournal / kRecoveries);
        std::mt19937 random(kSeed);
        std::mt19937 inner(kSeed + 1);
        int seen = 0;
        ForEachCut(std::move(model), log, kSamples, random,
                   [&](std::size_t point, const DiskState& state) {
                       if (state.files.count(journal) == 0 || seen++ % every != every / 2)
                           return;
                       SCOPED_TRACE("a recovery from point " + std::to_string(point));
                       LayState(dir_, state);
                       Restart(c);
                       PowerCutModel before(dir_);
                       platform::file_log::Start();
                       MeasureKeyStore(App());
                       const std::vector<platform::file_log::Entry> recovery =
                           platform::file_log::Stop();
                       ++row.points;
                       ForEachCut(std::move(before), recovery, kRecoverySamples, inner,
                                  [&](std::size_t at, const DiskState& cut) {
                                      Recover(row, cut, material, c, at);
                                  });
                   });
        EXPECT_GE(row.points, 2);
        table.push_back(row);
    }
    PrintTable("cut", table);
}

}  // namespace
}  // namespace tandrix::robustness
