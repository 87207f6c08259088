// Key material under faults. Writing a key file: every step failing in turn leaves the older
// key file whole and selects nothing, or the new key whole. The key store: a take, a button
// press that fills and then takes, and the start-up check that fills a short store, each with
// every step failing in turn, then followed by a clean take; after the fault (and the recovery
// of the next store operation) and after the clean take the keys handed out, the store and the
// pad are pieces of the original material that never overlap, and after the fault none of the
// store's bytes is lost.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "keys/key_store.h"
#include "robustness_fixture.h"
#include "ui/app_state.h"
#include "ui/key_file_presenter.h"
#include "ui/key_store_presenter.h"

namespace tandrix::robustness {
namespace {

class KeyFileFaultWalkTest : public RobustnessTest {};

TEST_F(KeyFileFaultWalkTest, EveryFailingStepOfWritingAKeyFile) {
    const std::string key = Pattern(3000, 7);
    struct Case {
        const char* name;
        bool older;          // a KeyFile.txt is there already
        bool folderExists;   // the output folder exists (otherwise one level is made)
        bool named = false;  // the new key's temporary is a named file
    };
    const Case cases[] = {
        {"replacing an older key file", true, true},
        {"a new key file", false, true},
        {"a new key file in a new folder", false, false},
        {"replacing an older key file, named temporary", true, true, true},
        {"a new key file in a new folder, named temporary", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.named)
            ::setenv("TANDRIX_TEST_NAMED_TEMPORARY", "1", 1);
        else
            ::unsetenv("TANDRIX_TEST_NAMED_TEMPORARY");
        Restore({});
        WriteBytes(Path("previous.bin"), "the key chosen before");
        if (c.folderExists)
            std::filesystem::create_directories(Path("out"));
        if (c.older)
            WriteBytes(Path("out/KeyFile.txt"), "an older key that decrypts something");
        const Snapshot before = Take();
        const std::string keyPath = Path("out/KeyFile.txt");
        auto arrange = [&] {
            Restore(before);
            test::ResetForNextCase();
            App().outputDir = Path("out");
            App().keySpec = Path("previous.bin");
            App().keyReady = 1;
            App().keyLength = 21;
            platform::faults::Reset();
        };

        arrange();
        ASSERT_TRUE(WriteKeyFile(nullptr, key.data(), static_cast<std::uint32_t>(key.size())));
        ASSERT_EQ(ReadBytes(keyPath), key);
        std::uint64_t counts[std::size(kOperations)];
        for (std::size_t i = 0; i < std::size(kOperations); ++i)
            counts[i] = platform::faults::Calls(kOperations[i]);
        const Snapshot written = Take();
        EXPECT_GT(counts[1], 0u);
        EXPECT_GT(counts[3], 0u);

        auto check = [&](const std::string& what, bool answered, const std::string& err) {
            SCOPED_TRACE(what);
            platform::faults::Reset();
            const Snapshot now = Take();
            if (now == written) {
                // The new key is in place; it is selected unless measuring it failed.
                if (App().keyReady == 1) {
                    EXPECT_EQ(App().keySpec, keyPath);
                    EXPECT_EQ(App().keyLength, key.size());
                }
                return;
            }
            // Nothing new: the older file (or none) and the folder as it was, and the key
            // chosen before is no longer selected, since the user asked for a new one.
            Snapshot expected = before;
            if (!c.folderExists && now.count("out") != 0)
                expected["out"] = "/";  // the folder may have been made
            EXPECT_TRUE(now == expected) << Differences(expected, now);
            EXPECT_FALSE(answered);
            EXPECT_EQ(App().keyReady, 0u);
            EXPECT_TRUE(App().keySpec.Empty());
            EXPECT_EQ(err,
                      "File Write Error with \"" + keyPath + "\". No new key file was made.\n");
        };
        for (std::size_t i = 0; i < std::size(kOperations); ++i) {
            for (std::uint64_t n = 1; n <= counts[i]; ++n) {
                arrange();
                platform::faults::FailNth(kOperations[i], static_cast<int>(n));
                ::testing::internal::CaptureStderr();
                const bool answered =
                    WriteKeyFile(nullptr, key.data(), static_cast<std::uint32_t>(key.size()));
                check(std::string(OperationName(kOperations[i])) + " " + std::to_string(n),
                      answered, ::testing::internal::GetCapturedStderr());
            }
        }
        for (const std::uint64_t limit :
             {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{key.size() - 1},
              std::uint64_t{key.size()}}) {
            arrange();
            platform::faults::FailWriteAfterBytes(limit);
            ::testing::internal::CaptureStderr();
            const bool answered =
                WriteKeyFile(nullptr, key.data(), static_cast<std::uint32_t>(key.size()));
            const std::string err = ::testing::internal::GetCapturedStderr();
            check("disk full after " + std::to_string(limit), answered, err);
            if (limit >= key.size()) {
                EXPECT_TRUE(answered);
                EXPECT_EQ(ReadBytes(keyPath), key);
            }
        }
    }
}

// The key store, its pads and the keys cut from them.
class KeyStoreFaultWalkTest : public RobustnessTest {
  public:
    void SetUp() override {
        RobustnessTest::SetUp();
        out_ = Path("out");
        keyPath_ = out_ + "/KeyFile.txt";
    }

    struct Start {
        std::size_t store;
        std::size_t pad;  // at the second location
        std::uint32_t dataLength;
        std::uint32_t level;
    };

    void Lay(const Start& s) {
        Restore({});
        test::ResetForNextCase();
        store_ = Pattern(s.store, 101);
        pad_ = Pattern(s.pad, 202);
        WriteBytes(KeyStorePath(), store_);
        WriteBytes(SecondPadPath(), pad_);
        // The maker's folder at the first location exists, its pad does not.
        std::filesystem::create_directories(Path("data/Orvantek/Tockwell"));
        App().outputDir = out_;
        App().dataLength = s.dataLength;
        App().keyStoreLevel = s.level;
    }

    // The key file written since the last call, which from then on is the user's.
    std::optional<std::string> HandOut() {
        if (!Exists(keyPath_))
            return std::nullopt;
        std::string key = ReadBytes(keyPath_);
        std::filesystem::remove(keyPath_);
        return key;
    }

    // Each piece is a part of store and pad as they were, and no two pieces share a byte.
    void ExpectNoByteTwice(const std::vector<std::string>& pieces) {
        const std::string material = store_ + pad_;
        std::vector<std::pair<std::size_t, std::size_t>> spans;
        for (const std::string& piece : pieces) {
            if (piece.empty())
                continue;
            const std::size_t at = material.find(piece);
            ASSERT_NE(at, std::string::npos)
                << "a piece of " << piece.size() << " bytes that was never in the store or the pad";
            if (piece.size() >= 16) {
                EXPECT_EQ(material.find(piece, at + 1), std::string::npos);
            }
            spans.emplace_back(at, at + piece.size());
        }
        for (std::size_t i = 0; i < spans.size(); ++i)
            for (std::size_t j = i + 1; j < spans.size(); ++j)
                EXPECT_TRUE(spans[i].second <= spans[j].first || spans[j].second <= spans[i].first)
                    << "two pieces share bytes: [" << spans[i].first << ", " << spans[i].second
                    << ") and [" << spans[j].first << ", " << spans[j].second << ")";
    }

    // Every byte of the store and of the pad as they were laid out is in one of the pieces: a
    // fill that fails after emptying the pad keeps its bytes in the store.
    void ExpectNothingLost(const std::vector<std::string>& pieces) {
        const std::string material = store_ + pad_;
        std::vector<bool> kept(material.size(), false);
        for (const std::string& piece : pieces) {
            if (piece.empty())
                continue;
            const std::size_t at = material.find(piece);
            if (at == std::string::npos)
                continue;  // ExpectNoByteTwice reports it
            for (std::size_t i = at; i < at + piece.size(); ++i) kept[i] = true;
        }
        const auto lost = [&](std::size_t from, std::size_t to) {
            std::size_t count = 0;
            for (std::size_t i = from; i < to; ++i) count += kept[i] ? 0 : 1;
            return count;
        };
        EXPECT_EQ(lost(0, store_.size()), 0u) << "store bytes in neither the store nor a key";
        EXPECT_EQ(lost(store_.size(), material.size()), 0u)
            << "pad bytes in neither the store nor the pad nor a key";
    }

    // Nothing but the store and its lock in the store's folder, the key file in the output.
    void ExpectNoTemporaryFile() {
        for (const auto& entry : std::filesystem::directory_iterator(KeyStoreFolder())) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "keyblock.txt" || name == "keyblock.lock") << name;
        }
        if (!Exists(out_))
            return;
        for (const auto& entry : std::filesystem::directory_iterator(out_))
            EXPECT_EQ(entry.path().filename().string(), "KeyFile.txt");
    }

    std::string out_;
    std::string keyPath_;
    std::string store_;
    std::string pad_;
};

TEST_F(KeyStoreFaultWalkTest, FailedStepsThenACleanTakeNeverGiveAByteTwice) {
    struct Case {
        const char* name;
        Start start;
        void (*operation)();
    };
    const Case cases[] = {
        {"a take", {4096, 2000, 1000, 4096}, [] { TakeFromKeyStore(nullptr); }},
        {"a button press that fills and then takes",
         {2048, 2500, 3000, 2048},
         [] { KeyStoreCommand(nullptr); }},
        {"the start-up check filling a short store from the second pad",
         {500, 2000, 1000, 0},
         [] { CheckKeyStore(nullptr); }},
        {"setting the store up from the second pad",
         {0, 3000, 1000, kStoreCanSetUp},
         [] { FillKeyStore(nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lay(c.start);
        if (c.start.store == 0)
            std::filesystem::remove(KeyStorePath());
        ::testing::internal::CaptureStderr();
        c.operation();
        ::testing::internal::GetCapturedStderr();
        // Every operation of the walks, and the flushes the store's steps rest on.
        constexpr Operation kWalked[] = {Operation::Read,   Operation::Write, Operation::Create,
                                         Operation::Rename, Operation::Alloc, Operation::Flush};
        std::uint64_t counts[std::size(kWalked)];
        for (std::size_t i = 0; i < std::size(kWalked); ++i)
            counts[i] = platform::faults::Calls(kWalked[i]);
        EXPECT_GT(counts[1] + counts[3], 0u) << "the operation writes and renames";

        auto walk = [&](const std::string& what, auto arm) {
            SCOPED_TRACE(what);
            Lay(c.start);
            if (c.start.store == 0)
                std::filesystem::remove(KeyStorePath());
            arm();
            ::testing::internal::CaptureStderr();
            c.operation();
            platform::faults::Reset();
            // A take that failed after its key was staged is left to the journal, which the
            // next store operation finishes.
            MeasureKeyStore(App());
            const std::optional<std::string> first = HandOut();
            ExpectNoTemporaryFile();
            {
                // After the fault and its recovery: no byte both in the store and in the key
                // file, and none gone from both.
                SCOPED_TRACE("after the fault");
                const std::vector<std::string> pieces = {
                    first.value_or(""), Exists(KeyStorePath()) ? ReadBytes(KeyStorePath()) : "",
                    ReadBytes(SecondPadPath())};
                ExpectNoByteTwice(pieces);
                ExpectNothingLost(pieces);
            }
            // Then the user tries again: a clean start-up check and take.
            CheckKeyStore(nullptr);
            App().dataLength = 1000;
            TakeFromKeyStore(nullptr);
            ::testing::internal::GetCapturedStderr();
            const std::optional<std::string> second = HandOut();
            ExpectNoTemporaryFile();
            ExpectNoByteTwice({first.value_or(""), second.value_or(""),
                               Exists(KeyStorePath()) ? ReadBytes(KeyStorePath()) : "",
                               ReadBytes(SecondPadPath())});
            const std::string left = Exists(KeyStorePath()) ? ReadBytes(KeyStorePath()) : "";
            if (left.size() >= kStoreMinimum) {
                EXPECT_EQ(App().keyStoreLevel, left.size());
            }
        };
        for (std::size_t i = 0; i < std::size(kWalked); ++i)
            for (std::uint64_t n = 1; n <= counts[i]; ++n)
                walk(std::string(OperationName(kWalked[i])) + " " + std::to_string(n),
                     [&] { platform::faults::FailNth(kWalked[i], static_cast<int>(n)); });
        for (const std::uint64_t limit : {0, 1, 1023, 1024, 2047, 2048, 3071, 4095, 4548, 8192})
            walk("disk full after " + std::to_string(limit),
                 [&] { platform::faults::FailWriteAfterBytes(limit); });
    }
}

}  // namespace
}  // namespace tandrix::robustness
