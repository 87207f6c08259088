// keystore status, fill and take: the key store's bytes move as the window's KeyStore
// button moves them, and its questions become refusals unless an option accepts them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "keys/key_messages.h"
#include "keys/key_store.h"
#include "keys/key_store_journal.h"
#include "pseudo_terminal.h"

namespace tandrix::test {
namespace {

class CliKeyStoreTest : public CliTest {
  public:
    std::string Store() const { return Path("data/Orvantek/Random/keyblock.txt"); }
    std::string Pad() const { return Path("data/Orvantek/Tockwell/PAD.txt"); }
    static bool HasLine(const ProgramRun& run, const std::string& line) {
        const std::vector<std::string> lines = Lines(run.err);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

TEST_F(CliKeyStoreTest, FillSetsUpTheStoreAndTakeCutsKeysFromItsFront) {
    const std::string pad = Varied(2000, 5);
    WriteBytes(Pad(), pad);
    const ProgramRun before = Cli({"keystore", "status"});
    EXPECT_EQ(before.status, 2);
    EXPECT_TRUE(HasLine(
        before, std::string(kStoreSetUpQuestion) + " (tandrix-cli keystore fill sets it up)"))
        << before.err;

    const ProgramRun fill = Cli({"keystore", "fill"});
    EXPECT_EQ(fill.status, 0) << fill.err;
    EXPECT_EQ(fill.out, "KeyStore holds 2000 bytes: " + Store() + "\n");
    EXPECT_EQ(ReadBytes(Store()), pad);
    EXPECT_EQ(ReadBytes(Pad()), "");

    // An input of 1,000 bytes takes a key of 1,024, the store's first bytes.
    WriteBytes(Path("docs/report.doc"), Varied(1000, 6));
    const ProgramRun take =
        Cli({"keystore", "take", "--for", Path("docs/report.doc"), "-o", Path("keys")});
    EXPECT_EQ(take.status, 0) << take.err;
    EXPECT_EQ(take.out, Path("keys/KeyFile.txt") + "\n");
    EXPECT_TRUE(HasLine(take, kStoreEnoughQuestion)) << take.err;
    EXPECT_EQ(ReadBytes(Path("keys/KeyFile.txt")), pad.substr(0, 1024));
    EXPECT_EQ(ReadBytes(Store()), pad.substr(1024));

    // What is left is below 1,024 bytes: the store counts as empty.
    const ProgramRun again =
        Cli({"keystore", "take", "--for", Path("docs/report.doc"), "-o", Path("more"), "-q"});
    EXPECT_EQ(again.status, 2);
    EXPECT_TRUE(HasLine(again, KeyStoreLevelNotice(10))) << again.err;
    EXPECT_FALSE(Exists(Path("more/KeyFile.txt")));
    EXPECT_EQ(ReadBytes(Store()), pad.substr(1024));
}

TEST_F(CliKeyStoreTest, AStoreTooSmallOrAnExistingKeyFileIsRefusedUnlessAccepted) {
    const std::string store = Varied(2048, 8);
    WriteBytes(Store(), store);
    WriteBytes(Path("docs/big.doc"), Varied(3000, 9));  // a key of 4,096 bytes
    const std::vector<std::string> take = {"keystore",           "take", "--for",
                                           Path("docs/big.doc"), "-o",   Path("keys")};

    const ProgramRun small = Cli(take);
    EXPECT_EQ(small.status, 2);
    EXPECT_TRUE(HasLine(small, std::string(kStoreTooSmallQuestion) +
                                   " (refused; --accept-small-store takes the smaller key)"))
        << small.err;
    EXPECT_FALSE(Exists(Path("keys/KeyFile.txt")));
    EXPECT_EQ(ReadBytes(Store()), store);

    WriteBytes(Path("keys/KeyFile.txt"), "an older key");
    std::vector<std::string> accepted = take;
    accepted.push_back("--accept-small-store");
    const ProgramRun exists = Cli(accepted);
    EXPECT_EQ(exists.status, 4);
    EXPECT_TRUE(HasLine(exists, std::string(kKeyFileExistsText) + " \"" + Path("keys/KeyFile.txt") +
                                    "\" (refused; --force replaces it)"))
        << exists.err;
    EXPECT_EQ(ReadBytes(Path("keys/KeyFile.txt")), "an older key");
    EXPECT_EQ(ReadBytes(Store()), store);

    accepted.push_back("--force");
    const ProgramRun forced = Cli(accepted);
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(ReadBytes(Path("keys/KeyFile.txt")), store);
    EXPECT_EQ(ReadBytes(Store()), "");
}

// A journal that fails its checks is set aside and told by every keystore command while it
// stands there, each command going on with the store as it is; once it is gone, nothing more.
TEST_F(CliKeyStoreTest, EveryCommandTellsOfADamagedJournalSetAside) {
    const std::string store = Varied(4096, 11);
    WriteBytes(Store(), store);
    const std::string journal = Path("data/Orvantek/Random/keyblock.journal");
    WriteBytes(journal, "tandrix key store journal 2\ntake\nphase staged\nstore 4096\n");
    const std::string told = "A damaged KeyStore journal was set aside as \"" + journal +
                             ".damaged\": the KeyStore was not changed.";

    const ProgramRun status = Cli({"keystore", "status"});
    EXPECT_EQ(status.status, 0) << status.err;
    EXPECT_EQ(status.out, "KeyStore holds 4096 bytes: " + Store() + "\n");
    EXPECT_TRUE(HasLine(status, told)) << status.err;
    EXPECT_EQ(ReadBytes(journal + ".damaged"),
              "tandrix key store journal 2\ntake\nphase staged\nstore 4096\n");
    EXPECT_EQ(ReadBytes(Store()), store);

    WriteBytes(Path("docs/report.doc"), Varied(1000, 12));
    const ProgramRun take =
        Cli({"keystore", "take", "--for", Path("docs/report.doc"), "-o", Path("keys")});
    EXPECT_EQ(take.status, 0) << take.err;
    const std::vector<std::string> lines = Lines(take.err);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), told), 1) << take.err;
    EXPECT_EQ(ReadBytes(Path("keys/KeyFile.txt")), store.substr(0, 1024));

    std::filesystem::remove(journal + ".damaged");
    const ProgramRun after = Cli({"keystore", "status"});
    EXPECT_FALSE(HasLine(after, told)) << after.err;
}

// A key file whose medium will not come back is dropped only when the user says so: on a
// terminal after a y, or with --yes; its key bytes then leave the store for good.
TEST_F(CliKeyStoreTest, DiscardStagedDropsAWaitingKeyOnlyWhenConfirmed) {
    const std::string store = Varied(4096, 13);
    const std::string gone = Path("gone");
    const std::string journal = Path("data/Orvantek/Random/keyblock.journal");
    // A take into a folder on a medium that is gone, as the take leaves it: staged, not cut.
    const auto waiting = [&] {
        std::filesystem::create_directories(Path("data/Orvantek/Random"));
        std::filesystem::permissions(Path("data/Orvantek/Random"),
                                     std::filesystem::perms::owner_all);
        WriteBytes(Store(), store);
        ::setenv("XDG_DATA_HOME", Path("data").c_str(), 1);
        store::Journal take;
        take.kind = store::Journal::Kind::kTake;
        take.staged = true;
        take.storeSize = store.size();
        take.length = 1024;
        take.temporary = gone + "/.tandrix-take-abcde12345.tmp";
        take.target = gone + "/KeyFile.txt";
        ASSERT_TRUE(store::WriteJournal(take));
    };
    const std::string question = DiscardStagedQuestion(gone);
    const std::string waits = KeyStoreWaitingText(gone);
    const Terminal terminal;
    ASSERT_TRUE(terminal.Open());
    struct Case {
        const char* name;
        std::vector<std::string> options;
        const char* typed;  // the answer on a terminal (which shows nothing: stderr goes to a
                            // file); null: no terminal
        int status;
        std::string line;  // the last line
    };
    const Case cases[] = {
        {"no terminal and no --yes",
         {},
         nullptr,
         2,
         question + " (refused; --yes discards it without asking)"},
        {"the user says no", {}, "n\n", 2, "Nothing was discarded."},
        {"the user just presses Enter", {}, "\n", 2, "Nothing was discarded."},
        {"the user says yes", {}, "y\n", 0, "KeyStore holds 3072 bytes: " + Store()},
        {"--yes", {"--yes"}, nullptr, 0, "KeyStore holds 3072 bytes: " + Store()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        waiting();
        std::vector<std::string> args = {"keystore", "discard-staged"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ProgramRun run;
        if (c.typed != nullptr) {
            ASSERT_TRUE(terminal.Type(c.typed));
            BackgroundProgram program = StartCli(args, Environment(), terminal.path());
            const std::optional<int> status = program.WaitForExit(std::chrono::seconds(60));
            ASSERT_TRUE(status.has_value());
            run.status = *status;
            run.err = program.Output();
            EXPECT_NE(run.err.find(question + " [y/N] "), std::string::npos) << run.err;
        } else {
            run = Cli(args);
        }
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_TRUE(HasLine(run, waits) || run.err.find(waits) != std::string::npos) << run.err;
        EXPECT_NE((run.err + run.out).find(c.line), std::string::npos) << run.err;
        const bool discarded = c.status == 0;
        EXPECT_TRUE(ReadBytes(Store()) == (discarded ? store.substr(1024) : store));
        EXPECT_EQ(Exists(journal), !discarded);
    }

    const ProgramRun nothing = Cli({"keystore", "discard-staged", "--yes"});
    EXPECT_EQ(nothing.status, 2);
    EXPECT_TRUE(HasLine(nothing, kNoStagedKeyText)) << nothing.err;
    EXPECT_TRUE(ReadBytes(Store()) == store.substr(1024));
    EXPECT_EQ(Cli({"keystore", "status", "--yes"}).status, 5);
}

}  // namespace
}  // namespace tandrix::test
