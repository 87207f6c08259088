// keystore status, fill and take: the key store's bytes move as the window's KeyStore
// button moves them, and its questions become refusals unless an option accepts them.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "keys/key_messages.h"
#include "keys/key_store.h"
#include "keys/key_store_journal.h"
#include "keys/staged_take_journal.h"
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
    // tandrix-cli with words, its store folder a file system of 64 KiB in a mount namespace of
    // its own (root only; status 99 where there is none): before runs once it is mounted,
    // after once the command ended, which keeps the command's status.
    ProgramRun OnASmallStoreFolder(const std::vector<std::string>& words, const std::string& before,
                                   const std::string& after) const {
        const std::string folder = Path("data/Orvantek/Random");
        std::filesystem::create_directories(folder);
        const std::string script =
            "mount -t tmpfs -o size=64k,mode=700 tmpfs \"$1\" || exit 99; "
            "shift; " +
            before + " \"$@\"; status=$?; " + after + " exit $status";
        std::vector<std::string> args = {"-m", "sh", "-c", script, "sh", folder, TANDRIX_CLI_EXE};
        args.insert(args.end(), words.begin(), words.end());
        return RunProgram("unshare", args, Environment(), Path("cwd"));
    }
    std::string FullDiskLine() const {
        return "The KeyStore cannot be written: \"" + Store() +
               "\": No space left on device. Nothing was changed.";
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
    const ProgramRun take = Cli(
        {"keystore", "take", "--for", Path("docs/report.doc"), "-o", Path("keys"), "--verbose"});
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

// Without a store and without a pad there is nothing to fill: nothing is made, and the fill
// says that no pad was found, as for any input that is missing.
TEST_F(CliKeyStoreTest, AFillWithoutStoreOrPadMakesNothing) {
    std::filesystem::create_directories(Path("data/Orvantek"));
    const ProgramRun fill = Cli({"keystore", "fill"});
    EXPECT_EQ(fill.status, 1);
    EXPECT_EQ(fill.out, "");
    EXPECT_EQ(Lines(fill.err), std::vector<std::string>{KeyStoreLevelNotice(kStoreNothing)});
    EXPECT_FALSE(Exists(Store()));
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

// keyStoreLevel saturates at 4 GiB; what the command tells is the store's real size. The store
// is sparse, which status, reading no bytes, does not mind.
TEST_F(CliKeyStoreTest, StatusTellsTheSizeOfAStoreOf4GiBOrMore) {
    WriteBytes(Store(), "");
    std::filesystem::resize_file(Store(), 5ull << 30);
    const ProgramRun status = Cli({"keystore", "status"});
    EXPECT_EQ(status.status, 0) << status.err;
    EXPECT_EQ(status.out, "KeyStore holds 5368709120 bytes: " + Store() + "\n");
}

// A store folder the user cannot write is no busy store: every operation says that the store
// cannot be written, and why. Root may write anywhere, so as root the program runs as nobody,
// with the folders above the store opened to it.
TEST_F(CliKeyStoreTest, AStoreFolderThatCannotBeWrittenIsSaidSo) {
    const std::string store = Varied(4096, 12);
    WriteBytes(Store(), store);
    WriteBytes(Path("docs/report.doc"), Varied(1000, 13));
    const std::string folder = Path("data/Orvantek/Random");
    namespace fs = std::filesystem;
    const bool root = ::geteuid() == 0;
    if (root) {
        for (fs::path at = folder; at.has_relative_path() && at != "/tmp"; at = at.parent_path())
            fs::permissions(at, fs::perms::others_read | fs::perms::others_exec,
                            fs::perm_options::add);
        fs::permissions(Store(), fs::perms::others_read, fs::perm_options::add);
        fs::permissions(Path("docs"), fs::perms::others_read | fs::perms::others_exec,
                        fs::perm_options::add);
        fs::permissions(Path("docs/report.doc"), fs::perms::others_read, fs::perm_options::add);
        fs::create_directories(Path("keys"));
        fs::permissions(Path("keys"), fs::perms::all, fs::perm_options::add);
    } else {
        fs::permissions(folder, fs::perms::owner_write, fs::perm_options::remove);
    }
    const auto run = [&](std::vector<std::string> args) {
        if (!root)
            return Cli(args);
        args.insert(args.begin(),
                    {"--reuid=nobody", "--regid=nogroup", "--clear-groups", TANDRIX_CLI_EXE});
        return RunProgram("setpriv", args, Environment(), Path("cwd"));
    };
    const std::string line = "The KeyStore cannot be written: \"" + folder +
                             "/keyblock.lock\": Permission denied. Nothing was changed.";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"keystore", "status"},
          std::vector<std::string>{"keystore", "fill"},
          std::vector<std::string>{"keystore", "take", "--for", Path("docs/report.doc"), "-o",
                                   Path("keys")}}) {
        SCOPED_TRACE(args[1]);
        const ProgramRun result = run(args);
        EXPECT_EQ(result.status, 4) << result.err;
        EXPECT_TRUE(HasLine(result, line)) << result.err;
        EXPECT_FALSE(HasLine(result, kKeyStoreBusyText)) << result.err;
    }
    EXPECT_TRUE(ReadBytes(Store()) == store);
    EXPECT_FALSE(Exists(Path("keys/KeyFile.txt")));
    fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
}

// A link of the user's own named KeyFile.txt is a name in use: refused without --force, and
// with it replaced by the key itself, nothing made where it points.
TEST_F(CliKeyStoreTest, ALinkNamedKeyFileIsReplacedItselfOnlyWithForce) {
    const std::string store = Varied(4096, 18);
    WriteBytes(Store(), store);
    WriteBytes(Path("docs/report.doc"), Varied(1000, 19));
    std::filesystem::create_directories(Path("keys"));
    std::filesystem::create_symlink(Path("keys/elsewhere.txt"), Path("keys/KeyFile.txt"));
    const std::vector<std::string> take = {
        "keystore", "take", "--for", Path("docs/report.doc"), "-o", Path("keys")};

    const ProgramRun refused = Cli(take);
    EXPECT_EQ(refused.status, 4) << refused.err;
    EXPECT_TRUE(HasLine(refused, std::string(kKeyFileExistsText) + " \"" +
                                     Path("keys/KeyFile.txt") +
                                     "\" (refused; --force replaces it)"))
        << refused.err;
    EXPECT_TRUE(std::filesystem::is_symlink(Path("keys/KeyFile.txt")));
    EXPECT_TRUE(ReadBytes(Store()) == store);

    std::vector<std::string> forced = take;
    forced.push_back("--force");
    const ProgramRun replaced = Cli(forced);
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_FALSE(std::filesystem::is_symlink(Path("keys/KeyFile.txt")));
    EXPECT_TRUE(ReadBytes(Path("keys/KeyFile.txt")) == store.substr(0, 1024));
    EXPECT_FALSE(Exists(Path("keys/elsewhere.txt")));
    EXPECT_TRUE(ReadBytes(Store()) == store.substr(1024));
}

// A store folder that other accounts may write steers no journal: a fill or a take that would
// write one changes nothing, ends with 4 and says why, naming the folder.
TEST_F(CliKeyStoreTest, AStoreFolderOthersMayWriteIsSaidSo) {
    const std::string store = Varied(4096, 15);
    const std::string pad = Varied(3000, 16);
    WriteBytes(Store(), store);
    WriteBytes(Pad(), pad);
    WriteBytes(Path("docs/report.doc"), Varied(1000, 17));
    const std::string folder = Path("data/Orvantek/Random");
    std::filesystem::permissions(folder, std::filesystem::perms::all);
    const std::string line = "The KeyStore cannot be written: \"" + folder +
                             "\": other accounts may write to this folder. Nothing was changed.";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"keystore", "fill"},
          std::vector<std::string>{"keystore", "take", "--for", Path("docs/report.doc"), "-o",
                                   Path("keys")}}) {
        SCOPED_TRACE(args[1]);
        const ProgramRun result = Cli(args);
        EXPECT_EQ(result.status, 4) << result.err;
        EXPECT_TRUE(HasLine(result, line)) << result.err;
    }
    EXPECT_TRUE(ReadBytes(Store()) == store);
    EXPECT_TRUE(ReadBytes(Pad()) == pad);
    EXPECT_FALSE(Exists(Path("keys/KeyFile.txt")));
}

// A fill that runs out of space fails and says why; the pad keeps its bytes. The store's
// folder is a small file system of its own, mounted in a mount namespace of the test's own,
// which needs root; only its owner may write it, as the store's journal asks.
TEST_F(CliKeyStoreTest, AFillOnAFullFileSystemFailsAndSaysWhy) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    const std::string pad = Varied(200000, 14);
    WriteBytes(Pad(), pad);
    const ProgramRun fill =
        OnASmallStoreFolder({"keystore", "fill"}, "", "wc -c <\"" + Store() + "\" >&2;");
    if (fill.status == 99)
        GTEST_SKIP() << "no mount namespace here: " << fill.err;
    EXPECT_EQ(fill.status, 4) << fill.err;
    EXPECT_TRUE(HasLine(fill, FullDiskLine())) << fill.err;
    EXPECT_TRUE(HasLine(fill, "0")) << "the store kept bytes of the pad: " << fill.err;
    EXPECT_TRUE(ReadBytes(Pad()) == pad);
}

// A take that fills first, whose fill runs out of space, says why the fill failed and then
// goes on with the store as it is; when the take itself fails for the same reason (a store
// folder others may write), that is said once. The small file system needs root, as above.
TEST_F(CliKeyStoreTest, ATakeThatFillsFirstTellsWhyItsFillFailed) {
    const std::string store = Varied(2000, 18);
    const std::string pad = Varied(200000, 19);
    WriteBytes(Path("docs/report.doc"), Varied(3000, 20));  // a key of 4,096 bytes
    const std::string folder = Path("data/Orvantek/Random");
    const std::vector<std::string> take = {"keystore",
                                           "take",
                                           "--for",
                                           Path("docs/report.doc"),
                                           "-o",
                                           Path("keys"),
                                           "--accept-small-store"};

    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::all);
    WriteBytes(Store(), store);
    WriteBytes(Pad(), pad);
    const ProgramRun shared = Cli(take);
    EXPECT_EQ(shared.status, 4) << shared.err;
    const std::string sharedLine = "The KeyStore cannot be written: \"" + folder +
                                   "\": other accounts may write to this folder. Nothing was "
                                   "changed.";
    const std::vector<std::string> lines = Lines(shared.err);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), sharedLine), 1) << shared.err;
    EXPECT_TRUE(ReadBytes(Store()) == store);
    EXPECT_TRUE(ReadBytes(Pad()) == pad);
    std::filesystem::remove_all(folder);

    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    WriteBytes(Path("store"), store);
    const ProgramRun full = OnASmallStoreFolder(
        take, "cat \"" + Path("store") + "\" >\"" + Store() + "\" || exit 98;", "");
    if (full.status == 99)
        GTEST_SKIP() << "no mount namespace here: " << full.err;
    EXPECT_EQ(full.status, 0) << full.err;
    EXPECT_TRUE(HasLine(full, FullDiskLine())) << full.err;
    EXPECT_TRUE(HasLine(full, kStoreTooSmallQuestion)) << full.err;
    EXPECT_EQ(full.out, Path("keys/KeyFile.txt") + "\n");
    EXPECT_TRUE(ReadBytes(Path("keys/KeyFile.txt")) == store);
    EXPECT_TRUE(ReadBytes(Pad()) == pad);
}

// A pad with holes would give keys of zeros: the fill refuses it with status 4, and a take
// that would fill first says so and goes on with the store as it is; pad and store unchanged.
TEST_F(CliKeyStoreTest, APadWithHolesIsRefusedAndTold) {
    const std::string store = Varied(1000, 15);
    WriteBytes(Store(), store);
    WriteBytes(Pad(), Varied(8192, 16));
    std::filesystem::resize_file(Pad(), 64 * 1024);
    const std::string pad = ReadBytes(Pad());
    WriteBytes(Path("docs/report.doc"), Varied(1000, 17));
    const std::string told = PadHasHolesText(Pad());
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {{"keystore", "fill"}, 4},
        {{"keystore", "take", "--for", Path("docs/report.doc"), "-o", Path("keys")}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        const ProgramRun result = Cli(c.args);
        if (result.status == 0 && ReadBytes(Pad()).empty())
            GTEST_SKIP() << "this file system keeps no holes";
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_TRUE(HasLine(result, told)) << result.err;
        EXPECT_TRUE(ReadBytes(Store()) == store);
        EXPECT_TRUE(ReadBytes(Pad()) == pad);
    }
    EXPECT_FALSE(Exists(Path("keys/KeyFile.txt")));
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
        ASSERT_TRUE(store::WriteJournal(test::StagedTakeJournal(gone, store.size(), 1024)));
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

// A store of up to 64 MiB keeps every byte after a key; a larger one on a file system that
// collapses ranges has a cut that is not whole blocks rounded up to the block, the rounding
// discarded (never handed out) and counted by keystore status.
TEST_F(CliKeyStoreTest, ALargeStoreRoundsItsCutToTheBlockAndStatusCountsTheDiscardedBytes) {
    std::filesystem::create_directories(Path("data/Orvantek/Random"));
    const std::uint32_t block = CollapseBlockIn(Path("data/Orvantek/Random"));
    if (block == 0)
        GTEST_SKIP() << "this file system cannot collapse ranges: no cut is rounded here";
    WriteBytes(Path("docs/report.doc"), Varied(1000, 18));  // a key of 1,024 bytes
    const std::vector<std::string> take = {
        "keystore", "take", "--for", Path("docs/report.doc"), "-o", Path("keys"), "-f", "-q"};
    struct Case {
        const char* name;
        std::size_t store;
        std::size_t discarded;  // by one take
    };
    const Case cases[] = {
        {"a store of 64 MiB keeps every byte", 64u << 20, 0},
        {"a larger one discards the rest of the key's block", (64u << 20) + 2 * block,
         block - 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(Path("data/Orvantek/Random"));
        const std::string store = Varied(c.store, 19);
        WriteBytes(Store(), store);
        for (std::size_t n = 1; n <= 2; ++n) {
            const ProgramRun taken = Cli(take);
            ASSERT_EQ(taken.status, 0) << taken.err;
            const std::size_t cut = n * (1024 + c.discarded);
            EXPECT_TRUE(ReadBytes(Path("keys/KeyFile.txt")) ==
                        store.substr(cut - 1024 - c.discarded, 1024));
            EXPECT_TRUE(ReadBytes(Store()) == store.substr(cut));
            const ProgramRun json = Cli({"keystore", "status", "--json"});
            EXPECT_EQ(json.status, 0) << json.err;
            EXPECT_EQ(json.out, "{\"path\":\"" + Store() +
                                    "\",\"size\":" + std::to_string(c.store - cut) +
                                    ",\"discarded\":" + std::to_string(n * c.discarded) + "}\n");
            const ProgramRun plain = Cli({"keystore", "status"});
            const std::string holds =
                "KeyStore holds " + std::to_string(c.store - cut) + " bytes: " + Store() + "\n";
            EXPECT_EQ(plain.out, c.discarded == 0
                                     ? holds
                                     : holds + "Cuts rounded up to the block discarded " +
                                           std::to_string(n * c.discarded) +
                                           " bytes so far (never handed out)\n");
        }
    }
}

}  // namespace
}  // namespace tandrix::test
