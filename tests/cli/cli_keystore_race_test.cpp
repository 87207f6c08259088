// keystore take against other store operations: a take that has decided what it cuts is held
// (TANDRIX_TEST_TAKE_HOLD) while a second operation runs, then let go. Whatever ran in between,
// every byte of store and pad ends in exactly one place: the store, the pad or one key file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "keys/key_messages.h"
#include "keys/key_store.h"
#include "support/waiting.h"

namespace tandrix::test {
namespace {

class CliKeyStoreRaceTest : public CliTest {
  public:
    std::string Store() const { return Path("data/Orvantek/Random/keyblock.txt"); }
    std::string Pad() const { return Path("data/Orvantek/Tockwell/PAD.txt"); }
    std::string Hold() const { return Path("hold"); }
    std::vector<std::string> TakeInto(const std::string& folder, const std::string& input) const {
        return {"keystore", "take", "--for", Path(input), "-o", Path(folder), "--verbose"};
    }
    // The names in folder that are neither KeyFile.txt nor the store's own files.
    std::vector<std::string> Strays(const std::string& folder) const {
        std::vector<std::string> names;
        if (!std::filesystem::is_directory(Path(folder)))
            return names;
        for (const auto& entry : std::filesystem::directory_iterator(Path(folder))) {
            const std::string name = entry.path().filename().string();
            if (name != "KeyFile.txt" && name != "keyblock.txt" && name != "keyblock.lock")
                names.push_back(name);
        }
        return names;
    }
    // Whether path holds exactly expected (nullopt: no file there), told by sizes, as the
    // bytes themselves would fill the screen.
    static ::testing::AssertionResult Holds(const std::string& path,
                                            const std::optional<std::string>& expected) {
        const std::optional<std::string> actual =
            Exists(path) ? std::optional<std::string>(ReadBytes(path)) : std::nullopt;
        if (actual == expected)
            return ::testing::AssertionSuccess();
        const auto size = [](const std::optional<std::string>& bytes) {
            return bytes ? std::to_string(bytes->size()) + " bytes" : std::string("no file");
        };
        return ::testing::AssertionFailure()
               << path << " holds " << size(actual) << " (other bytes than expected when the "
               << "sizes agree), expected " << size(expected);
    }
};

TEST_F(CliKeyStoreRaceTest, ATakeIsDecidedUnderTheLockThatCuts) {
    const std::string store = Varied(5000, 21);
    const std::string pad = Varied(3000, 22);
    const std::string busy = kKeyStoreBusyText;
    const std::string exists = std::string(kKeyFileExistsText) +
                               " \"%FOLDER%/KeyFile.txt\" (refused; --force replaces it)";
    struct Case {
        const char* name;
        std::size_t store;  // the store's first bytes of `store`
        bool withPad;       // `pad` at the first pad location
        std::string input;  // the held take's input, "docs/big.doc" or "docs/small.doc"
        // What runs while the take is held, with its exit status and a line it writes.
        std::function<ProgramRun(CliKeyStoreRaceTest&)> between;
        int betweenStatus;
        std::string betweenLine;
        int takeStatus;
        std::string takeLine;  // a line the held take writes
        // Afterwards: the held take's key file in "a", the second operation's in "b" (nullopt:
        // none), the store and the pad.
        std::optional<std::string> keyA;
        std::optional<std::string> keyB;
        std::string storeAfter;
        std::string padAfter;
    };
    const std::string enough = kStoreEnoughQuestion;
    const Case cases[] = {
        {"two takes", 5000, false, "docs/big.doc",
         [](CliKeyStoreRaceTest& t) { return t.Cli(t.TakeInto("b", "docs/small.doc")); }, 2, busy,
         0, enough, store.substr(0, 4096), std::nullopt, store.substr(4096), ""},
        {"a take and a fill", 2000, true, "docs/big.doc",
         [](CliKeyStoreRaceTest& t) {
             return t.Cli({"keystore", "fill"});
         },
         2, busy, 0, enough, (store.substr(0, 2000) + pad).substr(0, 4096), std::nullopt,
         (store.substr(0, 2000) + pad).substr(4096), ""},
        {"two takes into one folder", 5000, false, "docs/small.doc",
         [](CliKeyStoreRaceTest& t) { return t.Cli(t.TakeInto("a", "docs/small.doc")); }, 2, busy,
         0, enough, store.substr(0, 1024), std::nullopt, store.substr(1024), ""},
        // A key file that appears without the store's lock (a generator's, say) after the
        // take's check: the take does not replace it, and its key goes back to the store.
        {"a key file planted before the rename", 5000, false, "docs/small.doc",
         [](CliKeyStoreRaceTest& t) {
             WriteBytes(t.Path("a/KeyFile.txt"), "planted");
             return ProgramRun{0, 0, {}, {}};
         },
         0, "", 4, exists, "planted", std::nullopt, store.substr(1024) + store.substr(0, 1024), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* sub : {"data", "a", "b", "hold"}) std::filesystem::remove_all(Path(sub));
        WriteBytes(Store(), store.substr(0, c.store));
        if (c.withPad)
            WriteBytes(Pad(), pad);
        WriteBytes(Path("docs/big.doc"), Varied(3000, 23));    // a key of 4,096 bytes
        WriteBytes(Path("docs/small.doc"), Varied(1000, 24));  // a key of 1,024 bytes
        std::filesystem::create_directories(Path("a"));

        std::vector<EnvChange> env = Environment();
        env.push_back({"TANDRIX_TEST_TAKE_HOLD", Hold()});
        BackgroundProgram held = StartCli(TakeInto("a", c.input), env);
        ASSERT_TRUE(
            WaitFor([&] { return Exists(Hold()) || !held.Running(); }, std::chrono::seconds(60)));
        ASSERT_TRUE(Exists(Hold())) << held.Output();
        const ProgramRun between = c.between(*this);
        EXPECT_EQ(between.status, c.betweenStatus) << between.err;
        EXPECT_NE((between.err + "\n").find(c.betweenLine + "\n"), std::string::npos)
            << between.err;
        std::filesystem::remove(Hold());
        EXPECT_EQ(held.WaitForExit(std::chrono::seconds(60)), c.takeStatus) << held.Output();
        std::string line = c.takeLine;
        if (const std::size_t at = line.find("%FOLDER%"); at != std::string::npos)
            line.replace(at, 8, Path("a"));
        EXPECT_NE(held.Output().find(line + "\n"), std::string::npos) << held.Output();

        EXPECT_TRUE(Holds(Path("a/KeyFile.txt"), c.keyA));
        EXPECT_TRUE(Holds(Path("b/KeyFile.txt"), c.keyB));
        EXPECT_TRUE(Holds(Store(), c.storeAfter));
        if (c.withPad) {
            EXPECT_TRUE(Holds(Pad(), c.padAfter));
        }
        EXPECT_TRUE(Strays("a").empty());
        EXPECT_TRUE(Strays("data/Orvantek/Random").empty());
    }
    // The take that was busy, run again into the folder that now holds a key: refused,
    // nothing cut.
    const ProgramRun again = Cli(TakeInto("a", "docs/small.doc"));
    EXPECT_EQ(again.status, 4) << again.err;
    EXPECT_TRUE(Holds(Path("a/KeyFile.txt"), "planted"));
    EXPECT_TRUE(Holds(Store(), store.substr(1024) + store.substr(0, 1024)));
}

}  // namespace
}  // namespace tandrix::test
