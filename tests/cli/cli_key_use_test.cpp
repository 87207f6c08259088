// The key-use record through tandrix-cli: which jobs a key file that already sealed a file
// is refused for, what the record holds, and the ledger command.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "keys/key_messages.h"

namespace tandrix::test {
namespace {

namespace fs = std::filesystem;

// The part of the reuse question before its date, so a test can recognise a refusal without
// working out the day.
constexpr char kReuseStart[] = "This key already sealed another file on ";

// Every "{F}" in text becomes folder.
std::string Fill(std::string text, const std::string& folder) {
    // Ends only while folder holds no "{F}" itself, since each search starts again at the front.
    for (std::size_t at; (at = text.find("{F}")) != std::string::npos;) text.replace(at, 3, folder);
    return text;
}

// Supplies three different contents, key files from several sources and a state folder of the
// test's own. Each run is a separate process, so what one seal leaves for the next passes through
// the record in that state folder.
class CliKeyUseTest : public CliTest {
  public:
    void SetUp() override {
        CliTest::SetUp();
        // The three inputs have the same length and differ only by seed, so a refusal must come
        // from their contents and not from their sizes.
        WriteBytes(Path("f/a.txt"), Varied(3000, 1));
        WriteBytes(Path("f/b.txt"), Varied(3000, 2));
        WriteBytes(Path("f/c.txt"), Varied(3000, 3));
        WriteBytes(Path("f/key.bin"), Varied(100000, 4));
        // The test environment maps drive E: to the stick folder, so "--ring E:Office key" finds
        // this entry by its name line and uses the file on the line below it.
        WriteBytes(Path("stick/KeyRing.txt"), "Office key\r\nkeys/office.bin\r\n");
        WriteBytes(Path("stick/keys/office.bin"), Varied(8000, 5));
        WriteBytes(Path("data/Orvantek/Tockwell/PAD.txt"), Varied(200000, 6));
        // Separate output folders let one input be processed more than once: a.txt becomes f/a.tdx
        // first and out/a.tdx later, without meeting an existing output.
        for (const char* sub : {"out", "back", "opened", "gen", "take", "ring"})
            fs::create_directories(Path(sub));
    }

    std::string State() const { return Path("state"); }
    // Adds the state folder to the base environment, which does not set one. This places the
    // record inside the test's folder, where the tests can read and damage it.
    std::vector<EnvChange> KeyUseEnvironment() const {
        std::vector<EnvChange> env = Environment();
        env.emplace_back("XDG_STATE_HOME", State());
        return env;
    }
    // Used in place of Cli, which would run the program without the state folder set here. "{F}"
    // stands for the whole test folder, so inputs are written as "{F}/f/a.txt".
    ProgramRun Run(const std::vector<std::string>& args) const {
        std::vector<std::string> filled;
        for (const std::string& arg : args) filled.push_back(Fill(arg, dir_));
        return RunProgram(TANDRIX_CLI_EXE, filled, KeyUseEnvironment(), Path("cwd"));
    }
};

struct KeyUseStep {
    const char* name;
    std::vector<std::string> args;  // "{F}" stands for the test's folder
    int status;
    bool refusedForReuse;  // stderr's line is the reuse question
    // Relative to the test's folder and without "{F}", as it goes through Path. It is null for the
    // refused steps and for "keystore fill", whose result is not looked at.
    const char* made;      // the output the run leaves, or null
};

// One record through every kind of job, in order: what each step finds there is what the
// steps before it entered.
TEST_F(CliKeyUseTest, AKeyFileSealsOneContentAndItsOutputsOnly) {
    // The first step ties this key to a.txt. Sealing a.txt again, turning its XOR output back and
    // opening its container all stay with that content and pass, while b.txt is refused. Taking
    // only 5000 bytes of the key does not make it a new one. The ring, generated and taken keys
    // then each repeat the pattern: one file recorded, another refused.
    const std::string k = "{F}/f/key.bin";
    // clang-format off
    const std::vector<KeyUseStep> steps = {
        {"the first seal passes", {"seal", "{F}/f/a.txt", "-k", k}, 0, false, "f/a.tdx"},
        {"a different file is refused", {"seal", "{F}/f/b.txt", "-k", k}, 2, true, nullptr},
        {"and in XOR mode too", {"xor", "{F}/f/b.txt", "-k", k}, 2, true, nullptr},
        {"the same content again passes", {"seal", "{F}/f/a.txt", "-k", k, "-o", "{F}/out"}, 0,
         false, "out/a.tdx"},
        {"XOR of the sealed file passes", {"xor", "{F}/f/a.txt", "-k", k}, 0, false,
         "f/XOR a.txt"},
        {"the XOR output turned back passes", {"xor", "{F}/f/XOR a.txt", "-k", k, "-o",
         "{F}/back"}, 0, false, "back/XOR XOR a.txt"},
        {"the container opened passes", {"open", "{F}/f/a.tdx", "-k", k, "-o", "{F}/opened"}, 0,
         false, "opened/a.txt"},
        {"another length of the same key counts", {"seal", "{F}/f/b.txt", "-k", k,
         "--key-bytes", "5000"}, 2, true, nullptr},
        {"--allow-key-reuse passes", {"seal", "{F}/f/b.txt", "-k", k, "--allow-key-reuse"}, 0,
         false, "f/b.tdx"},
        {"a ring entry is recorded", {"xor", "{F}/f/a.txt", "--ring", "E:Office key", "-o",
         "{F}/ring"}, 0, false, "ring/XOR a.txt"},
        {"and refused for another file", {"xor", "{F}/f/c.txt", "--ring", "E:Office key"}, 2,
         true, nullptr},
        {"a generated KeyFile.txt", {"generate", "64KiB", "-o", "{F}/gen"}, 0, false,
         "gen/KeyFile.txt"},
        {"is recorded", {"seal", "{F}/f/c.txt", "-k", "{F}/gen/KeyFile.txt", "-o", "{F}/gen"}, 0,
         false, "gen/c.tdx"},
        {"and refused for another file", {"seal", "{F}/f/a.txt", "-k", "{F}/gen/KeyFile.txt",
         "-o", "{F}/gen"}, 2, true, nullptr},
        {"a key store", {"keystore", "fill"}, 0, false, nullptr},
        {"and a take from it", {"keystore", "take", "--for", "{F}/f/c.txt", "-o", "{F}/take"}, 0,
         false, "take/KeyFile.txt"},
        {"is recorded", {"seal", "{F}/f/c.txt", "-k", "{F}/take/KeyFile.txt", "-o", "{F}/take"},
         0, false, "take/c.tdx"},
        {"and refused for another file", {"xor", "{F}/f/a.txt", "-k", "{F}/take/KeyFile.txt",
         "-o", "{F}/take"}, 2, true, nullptr},
    };
    // clang-format on
    for (const KeyUseStep& step : steps) {
        SCOPED_TRACE(step.name);
        const fs::path made = step.made != nullptr ? fs::path(Path(step.made)) : fs::path();
        // Noted before the run, so a file left by an earlier step cannot pass for this step's
        // output.
        const bool existed = step.made != nullptr && fs::exists(made);
        const ProgramRun run = Run(step.args);
        EXPECT_EQ(run.status, step.status) << run.err;
        if (step.refusedForReuse) {
            const std::vector<std::string> lines = Lines(run.err);
            ASSERT_EQ(lines.size(), 1u) << run.err;
            EXPECT_EQ(lines[0].rfind(kReuseStart, 0), 0u) << lines[0];
            // Together with the check of the line's start this covers the question's wording on
            // both sides of the date, which is left open.
            EXPECT_NE(lines[0].find(". A one-time key used for two files lets anyone who holds "
                                    "both sealed files read them. Seal with it anyway?"),
                      std::string::npos)
                << lines[0];
        } else {
            // Searches all of stderr, so the question may not appear even among other lines.
            EXPECT_EQ(run.err.find(kReuseStart), std::string::npos) << run.err;
        }
        if (step.made != nullptr) {
            EXPECT_TRUE(!existed && fs::exists(made)) << step.made;
        }
    }
    // These are the outputs three of the refused steps would have left. The file f/b.tdx is not
    // among them because the --allow-key-reuse step makes it.
    EXPECT_FALSE(fs::exists(Path("f/XOR b.txt")));
    EXPECT_FALSE(fs::exists(Path("f/XOR c.txt")));
    EXPECT_FALSE(fs::exists(Path("gen/a.tdx")));
}

// Two different files under one key string both pass, where a key file would be refused for the
// second. The ledger then counts no keys.
TEST_F(CliKeyUseTest, AKeyStringIsNotRecorded) {
    for (const char* input : {"{F}/f/a.txt", "{F}/f/b.txt"}) {
        const ProgramRun run =
            RunProgramWithInput(TANDRIX_CLI_EXE, {"xor", Fill(input, dir_), "--key-string-stdin"},
                                "a passphrase", KeyUseEnvironment(), Path("cwd"));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err.find(kReuseStart), std::string::npos) << run.err;
    }
    const ProgramRun ledger = Run({"ledger"});
    EXPECT_EQ(ledger.out, "record\t" + State() + "/tandrix/key-uses\nkeys\t0\n");
}

TEST_F(CliKeyUseTest, TheRecordHoldsNoNamePathOrKeyByte) {
    // Sealing and XORing the same file gives the record two kinds of output to note, so both are
    // covered by the search below.
    ASSERT_EQ(Run({"seal", "{F}/f/a.txt", "-k", "{F}/f/key.bin"}).status, 0);
    ASSERT_EQ(Run({"xor", "{F}/f/a.txt", "-k", "{F}/f/key.bin"}).status, 0);
    // Kept for comparing with each file in the state folder. Samples of 8 bytes are taken every
    // 997 bytes within the first 65536, which makes 66 of them, the last at 64805. The key file's
    // 100000 bytes are more than enough for that range.
    const std::string key = ReadBytes(Path("f/key.bin"));
    const std::string folder = State() + "/tandrix";
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // The folder is open to its owner alone, and each file in it must be 0600, whatever its role.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    int files = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().string());
        ++files;
        ASSERT_EQ(::stat(entry.path().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        const std::string bytes = ReadBytes(entry.path());
        // Besides the file names, the test folder's path and the fragment "/f/" are searched for,
        // so part of a path would be noticed too.
        for (const std::string& name : {std::string("a.txt"), std::string("a.tdx"),
                                        std::string("key.bin"), dir_, std::string("/f/")})
            EXPECT_EQ(bytes.find(name), std::string::npos) << name;
        // Any 8 bytes of the key's start, where its fingerprint comes from.
        for (std::size_t at = 0; at + 8 <= 65536; at += 997)
            EXPECT_EQ(bytes.find(key.substr(at, 8)), std::string::npos) << at;
    }
    // Without this the loop would prove nothing for an empty folder.
    EXPECT_GE(files, 2);
}

TEST_F(CliKeyUseTest, ADamagedRecordIsSetAsideAndANewOneStarted) {
    ASSERT_EQ(Run({"seal", "{F}/f/a.txt", "-k", "{F}/f/key.bin"}).status, 0);
    const std::string record = State() + "/tandrix/key-uses";
    // The damaged bytes are kept in a variable to show later that the file set aside is this one,
    // unchanged.
    const std::string damaged = ReadBytes(record) + "cut";
    WriteBytes(record, damaged);

    // With the old record still in force b.txt would be refused, as the key sealed a.txt before.
    // Status 0 shows that the damaged record is no longer consulted.
    const ProgramRun run = Run({"seal", "{F}/f/b.txt", "-k", "{F}/f/key.bin"});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> aside;
    for (const fs::directory_entry& entry : fs::directory_iterator(State() + "/tandrix"))
        if (entry.path().filename().string().rfind("key-uses.damaged-", 0) == 0)
            aside.push_back(entry.path().string());
    // Must stop the test on failure, since aside[0] is read next and an empty vector has no such
    // element.
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadBytes(aside[0]), damaged);
    // The notice must come first on stderr and name the file's new place. If stderr is empty,
    // at(0) throws and the test fails instead of reading past the end.
    EXPECT_EQ(Lines(run.err).at(0), KeyUseSetAsideText(aside[0]));
    // The new record knows the job that found the old one damaged.
    EXPECT_EQ(Run({"seal", "{F}/f/c.txt", "-k", "{F}/f/key.bin"}).status, 2);
}

TEST_F(CliKeyUseTest, TwoProcessesSealingAtOnceAreBothRecorded) {
    // Each process gets its own key and input, so neither can be refused for the other's use and
    // both have an entry to write to the one record.
    WriteBytes(Path("f/key2.bin"), Varied(100000, 9));
    std::vector<BackgroundProgram> programs;
    for (const char* pair : {"a", "b"}) {
        BackgroundOptions options;
        options.folder = Path("cwd");
        options.outputFile = Path(std::string("out-") + pair);
        // This call bypasses Run, so paths are built with Path directly. The pair "a" seals a.txt
        // with key.bin, the pair "b" seals b.txt with key2.bin.
        programs.push_back(StartBackground(TANDRIX_CLI_EXE,
                                           {"seal", Path(std::string("f/") + pair + ".txt"), "-k",
                                            Path(pair[0] == 'a' ? "f/key.bin" : "f/key2.bin")},
                                           KeyUseEnvironment(), options));
    }
    // Both must have ended before the ledger is read, or an entry might not be written yet.
    for (BackgroundProgram& program : programs)
        EXPECT_EQ(program.WaitForExit(std::chrono::seconds(60)), std::optional<int>(0));
    // A count of 1 would mean that one process had overwritten the other's entry. The two refusals
    // that follow show that each key is really known, not just counted.
    EXPECT_EQ(Run({"ledger"}).out, "record\t" + State() + "/tandrix/key-uses\nkeys\t2\n");
    EXPECT_EQ(Run({"seal", "{F}/f/c.txt", "-k", "{F}/f/key.bin"}).status, 2);
    EXPECT_EQ(Run({"seal", "{F}/f/c.txt", "-k", "{F}/f/key2.bin"}).status, 2);
}

TEST_F(CliKeyUseTest, LedgerForgetsAKeyOnlyWhenConfirmed) {
    ASSERT_EQ(Run({"seal", "{F}/f/a.txt", "-k", "{F}/f/key.bin"}).status, 0);
    const ProgramRun refused = Run({"ledger", "forget", "--key-file", "{F}/f/key.bin"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err,
              std::string(kForgetKeyQuestion) + " (refused; --yes forgets it without asking)\n");
    // The unconfirmed forget must have changed nothing, so the key is still refused for b.txt.
    EXPECT_EQ(Run({"seal", "{F}/f/b.txt", "-k", "{F}/f/key.bin"}).status, 2);

    const ProgramRun forgot = Run({"ledger", "forget", "--key-file", "{F}/f/key.bin", "--yes"});
    EXPECT_EQ(forgot.status, 0) << forgot.err;
    EXPECT_EQ(forgot.out, "forgotten\t1\n");
    EXPECT_EQ(Run({"ledger"}).out, "record\t" + State() + "/tandrix/key-uses\nkeys\t0\n");
    // The same command that was refused above now passes, as the record no longer links the key to
    // a.txt.
    EXPECT_EQ(Run({"seal", "{F}/f/b.txt", "-k", "{F}/f/key.bin"}).status, 0);
}

}  // namespace
}  // namespace tandrix::test
