// tandrix-cli from outside: exit statuses, the one stderr line each refusal gives, and the
// files left, for arguments and files a user or a script hands over.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "engine/job.h"
#include "engine/job_messages.h"
#include "engine/key_stream.h"
#include "engine/key_stream_reference.h"
#include "keys/key_file.h"
#include "keys/key_messages.h"
#include "pseudo_terminal.h"
#include "support/waiting.h"

namespace tandrix::test {
namespace {

using reference::XorWithString;

// Every "{F}" in text becomes folder.
std::string Fill(std::string text, const std::string& folder) {
    for (std::size_t at; (at = text.find("{F}")) != std::string::npos;) text.replace(at, 3, folder);
    return text;
}

class CliProgramTest : public CliTest {
  public:
    // What a terminal shows of a run's output, stdout and stderr both going to it.
    std::string ShownOnTerminal(const std::vector<std::string>& args, int status = 0) const {
        const Terminal terminal;
        EXPECT_TRUE(terminal.Open());
        BackgroundOptions options;
        options.folder = Path("cwd");
        options.outputFile = terminal.path();
        BackgroundProgram program = StartBackground(TANDRIX_CLI_EXE, args, Environment(), options);
        EXPECT_EQ(program.WaitForExit(std::chrono::seconds(60)), std::optional<int>(status));
        return terminal.Shown();
    }

    void SetUp() override {
        CliTest::SetUp();
        WriteBytes(Path("f/in.txt"), Varied(1000));
        WriteBytes(Path("f/key.bin"), Varied(2000, 7));
        WriteBytes(Path("f/short.bin"), Varied(10, 9));
        WriteBytes(Path("f/empty.bin"), "");
        WriteBytes(Path("f/empty.txt"), "");
        WriteBytes(Path("f/bad.tdx"), "plain text, not a container");
        WriteBytes(Path("stick/KeyRing.txt"), "Office key\r\nkeys/office.bin\r\n");
        WriteBytes(Path("stick/keys/office.bin"), Varied(3000, 11));
        // 4 GiB without its bytes on the disk, beside the folder the cases compare.
        WriteBytes(Path("huge/4GiB.bin"), "");
        std::filesystem::resize_file(Path("huge/4GiB.bin"), std::uintmax_t{1} << 32);
    }
};

struct StatusCase {
    const char* name;
    std::vector<std::string> args;  // "{F}" stands for the files' folder
    std::string input;              // standard input
    int status;
    std::string line;               // a line stderr must hold, "{F}" as above
    std::vector<std::string> made;  // files the run adds to the folder, none for a refusal
};

TEST_F(CliProgramTest, StatusesAndStderrLines) {
    const std::string shortKey =
        std::string(kShortKeyText) + " (refused; --accept-short-key accepts it)";
    // clang-format off
    const std::vector<StatusCase> cases = {
        {"no key", {"xor", "{F}/in.txt"}, "", 2,
         "No key given: --key-file FILE, --key-string-stdin or --ring DRIVE:NAME.", {}},
        {"missing input", {"xor", "{F}/gone.txt", "-k", "{F}/key.bin"}, "", 1,
         "File Read Error with \"{F}/gone.txt\": No such file or directory.", {}},
        // A name from someone else's file can neither break the line nor command a terminal.
        {"a name with control characters", {"xor", "{F}/gone\x1b[2K\r\n.txt", "-k", "{F}/key.bin"},
         "", 1, "File Read Error with \"{F}/gone\\x1b[2K\\x0d\\x0a.txt\": No such file or directory.",
         {}},
        {"empty input", {"xor", "{F}/empty.txt", "-k", "{F}/key.bin"}, "", 1,
         "File Read Error with \"{F}/empty.txt\": the file is empty.", {}},
        {"missing key", {"xor", "{F}/in.txt", "-k", "{F}/gone.bin"}, "", 2,
         "Key File Error with \"{F}/gone.bin\": No such file or directory.", {}},
        {"empty key", {"xor", "{F}/in.txt", "-k", "{F}/empty.bin"}, "", 2,
         "Key File Error with \"{F}/empty.bin\": it is empty.", {}},
        {"short key", {"xor", "{F}/in.txt", "-k", "{F}/short.bin"}, "", 2, shortKey, {}},
        {"short key accepted",
         {"xor", "{F}/in.txt", "-k", "{F}/short.bin", "--accept-short-key", "--verbose"}, "", 0,
         kShortKeyText, {"XOR in.txt"}},
        // A sealed container repeats a short key over its data as XOR mode does.
        {"short key in a container", {"seal", "{F}/in.txt", "-k", "{F}/short.bin"}, "", 2,
         shortKey, {}},
        {"short key in a container accepted",
         {"seal", "{F}/in.txt", "-k", "{F}/short.bin", "--accept-short-key"}, "", 0, "",
         {"in.tdx"}},
        // The rule holds for the key's length as limited, not as measured.
        {"key bytes fewer than the input",
         {"xor", "{F}/in.txt", "-k", "{F}/key.bin", "--key-bytes", "999"}, "", 2, shortKey, {}},
        {"key bytes fewer than the input of a container",
         {"seal", "{F}/in.txt", "-k", "{F}/key.bin", "--key-bytes", "999"}, "", 2, shortKey, {}},
        {"key bytes as many as the input",
         {"seal", "{F}/in.txt", "-k", "{F}/key.bin", "--key-bytes", "1000"}, "", 0, "",
         {"in.tdx"}},
        {"key bytes 0", {"xor", "{F}/in.txt", "-k", "{F}/key.bin", "--key-bytes", "0"}, "", 5,
         "--key-bytes takes 1 to the key file's 2000 bytes: \"0\"", {}},
        {"key bytes beyond the key",
         {"xor", "{F}/in.txt", "-k", "{F}/key.bin", "--key-bytes", "2001"}, "", 5,
         "--key-bytes takes 1 to the key file's 2000 bytes: \"2001\"", {}},
        {"key bytes negative", {"xor", "{F}/in.txt", "-k", "{F}/key.bin", "--key-bytes", "-5"},
         "", 5, "--key-bytes takes a number of bytes: \"-5\"", {}},
        {"output exists", {"xor", "{F}/in.txt", "-k", "{F}/key.bin", "-o", "{F}/out"}, "", 4,
         "Output File name already exists. \"{F}/out/XOR in.txt\" (refused; --force replaces it)",
         {}},
        {"empty key string", {"xor", "{F}/in.txt", "--key-string-stdin"}, "", 2,
         "The key string is empty.", {}},
        {"empty line as key string", {"xor", "{F}/in.txt", "--key-string-stdin"}, "\n", 2,
         "The key string is empty.", {}},
        {"version error", {"open", "{F}/bad.tdx", "-k", "{F}/key.bin"}, "", 1,
         "Tandrix file version error. You need to use the same version of Tandrix that "
         "encrypted the file.",
         {}},
        {"seal a container", {"seal", "{F}/bad.tdx", "-k", "{F}/key.bin"}, "", 1,
         "Tandrix file version error. You need to use the same version of Tandrix that "
         "encrypted the file.",
         {}},
        {"open a plain file", {"open", "{F}/in.txt", "-k", "{F}/key.bin"}, "", 1,
         "\"{F}/in.txt\" is not a Tandrix container (.tdx); open takes one.", {}},
        {"two key sources", {"xor", "{F}/in.txt", "-k", "{F}/key.bin", "--key-string-stdin"}, "k",
         5, "tandrix-cli xor: give one key source (see tandrix-cli xor --help)", {}},
        {"unknown option", {"seal", "{F}/in.txt", "--key-string", "secret"}, "", 5,
         "tandrix-cli seal: unknown option --key-string (see tandrix-cli seal --help)", {}},
        {"missing value", {"xor", "{F}/in.txt", "--key-file"}, "", 5,
         "tandrix-cli xor: option --key-file needs a value (see tandrix-cli xor --help)", {}},
        // An unset variable in a script must not make the output folder the root.
        {"empty output folder", {"xor", "{F}/in.txt", "-k", "{F}/key.bin", "-o", ""}, "", 5,
         "tandrix-cli xor: option --output needs a folder (see tandrix-cli xor --help)", {}},
        {"empty output folder of a key file", {"generate", "16", "--output="}, "", 5,
         "tandrix-cli generate: option --output needs a folder (see tandrix-cli generate --help)",
         {}},
        {"unknown subcommand", {"encrypt", "{F}/in.txt"}, "", 5,
         "tandrix-cli: unknown subcommand encrypt (see tandrix-cli --help)", {}},
        {"key name of a key string", {"seal", "{F}/in.txt", "--key-string-stdin", "--store-key-name"},
         "k", 5, "--store-key-name stores a key file's path; it takes --key-file.", {}},
        {"unknown ring entry", {"xor", "{F}/in.txt", "--ring", "E:Home key"}, "", 2,
         "No key ring entry \"Home key\" on drive E.", {}},
        {"ring without drive", {"xor", "{F}/in.txt", "--ring", "Office key"}, "", 5,
         "--ring takes DRIVE:NAME, a drive letter and an entry's display name: \"Office key\"", {}},
        {"ring entry", {"xor", "{F}/in.txt", "--ring", "e:Office key"}, "", 0, "", {"XOR in.txt"}},
        // The job uses a key string whole: a limit it would not keep is refused.
        {"key bytes of a key string",
         {"xor", "{F}/in.txt", "--key-string-stdin", "--key-bytes", "2"}, "abcdef", 5,
         "--key-bytes takes the first bytes of a key file; a key string is used whole.", {}},
        {"key bytes not a number", {"xor", "{F}/in.txt", "-k", "{F}/key.bin", "--key-bytes", "x"},
         "", 5, "--key-bytes takes a number of bytes: \"x\"", {}},
        {"key file exists", {"generate", "16", "-o", "{F}/out"}, "", 4,
         std::string(kKeyFileExistsText) + " \"{F}/out/KeyFile.txt\" (refused; --force replaces it)",
         {}},
        {"bad size", {"generate", "5 MiB"}, "", 5,
         "tandrix-cli generate: give a size from 1 byte to 4 GiB less one, or --for FILE (see "
         "tandrix-cli generate --help)",
         {}},
        {"analyse an empty file", {"analyse", "{F}/empty.bin"}, "", 2,
         "Cannot open Keyfile \"{F}/empty.bin\": it is empty.", {}},
        {"analyse a file of 4 GiB", {"analyse", "{F}/../huge/4GiB.bin"}, "", 2, kKeyTooLargeText,
         {}},
        {"input of 4 GiB", {"xor", "{F}/../huge/4GiB.bin", "-k", "{F}/key.bin"}, "", 1,
         "File Read Error with \"{F}/../huge/4GiB.bin\": the file is 4 GB or larger, which is too "
         "large to EnCrypt.", {}},
        {"key file of 4 GiB", {"seal", "{F}/in.txt", "-k", "{F}/../huge/4GiB.bin"}, "", 2,
         kKeyTooLargeText, {}},
        {"analyse a missing file", {"analyse", "{F}/gone.bin"}, "", 2,
         "Cannot open Keyfile \"{F}/gone.bin\": No such file or directory.", {}},
        {"take without input", {"keystore", "take"}, "", 5,
         "tandrix-cli keystore: take needs --for FILE, the file the key is for (see tandrix-cli "
         "keystore --help)",
         {}},
        {"no key store", {"keystore", "status"}, "", 2, KeyStoreLevelNotice(0), {}},
    };
    // clang-format on
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetForNextCase();
        const std::string folder = Path("f");
        std::filesystem::remove_all(Path("f/out"));
        WriteBytes(Path("f/out/XOR in.txt"), "an older output");
        WriteBytes(Path("f/out/KeyFile.txt"), "an older key");
        std::filesystem::remove(Path("f/XOR in.txt"));
        std::filesystem::remove(Path("f/in.tdx"));
        const Snapshot before = TakeSnapshot(folder);

        std::vector<std::string> args;
        for (const std::string& a : c.args) args.push_back(Fill(a, folder));
        const ProgramRun run = CliWithInput(args, c.input);
        EXPECT_EQ(run.status, c.status) << run.err;
        if (!c.line.empty()) {
            const std::vector<std::string> lines = Lines(run.err);
            EXPECT_NE(std::find(lines.begin(), lines.end(), Fill(c.line, folder)), lines.end())
                << run.err;
        }
        Snapshot after = TakeSnapshot(folder);
        for (const std::string& name : c.made) {
            EXPECT_EQ(after.count(name), 1u) << name;
            after.erase(name);
        }
        EXPECT_EQ(SnapshotDifferences(before, after), "");
    }
}

// A ring written on Linux (LF) lists and keys as one from Windows (CR LF) or an old Mac (CR).
TEST_F(CliProgramTest, RingsOfEveryLineEndAreReadAlike) {
    const std::string plain = ReadBytes(Path("f/in.txt"));
    for (const char* end : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(end == std::string("\n") ? "LF" : end == std::string("\r") ? "CR" : "CRLF");
        WriteBytes(Path("stick/KeyRing.txt"), std::string("# the blue stick") + end + "Office key" +
                                                  end + "keys/office.bin" + end);
        const ProgramRun listed = Cli({"rings", "--json"});
        EXPECT_EQ(listed.status, 0) << listed.err;
        EXPECT_EQ(listed.out,
                  "{\"drives\":[{\"drive\":\"E\",\"entries\":[{\"name\":\"Office key\","
                  "\"keyFile\":\"E:/keys/office.bin\",\"outside\":false}]}]}\n");
        std::filesystem::remove(Path("f/XOR in.txt"));
        const ProgramRun keyed = Cli({"xor", Path("f/in.txt"), "--ring", "E:Office key"});
        EXPECT_EQ(keyed.status, 0) << keyed.err;
    }
}

// One line an entry: what --ring takes, and the key file it selects, as the Drive source
// selects it.
TEST_F(CliProgramTest, RingsListsEveryEntryWithItsKeyFile) {
    WriteBytes(Path("stick/home.key"), Varied(100, 3));
    // A name that is no file on the drive is used unchanged.
    WriteBytes(Path("stick/KeyRing.txt"),
               "# the blue stick\r\nOffice key\r\nkeys/office.bin\r\nHome key\r\nhome.key\r\n"
               "Lost key\r\nlost.bin\r\n");
    const ProgramRun run = Cli({"rings"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "E:Office key\tE:/keys/office.bin\nE:Home key\tE:/home.key\nE:Lost key\tlost.bin\n");

    std::filesystem::remove(Path("stick/KeyRing.txt"));
    const ProgramRun none = Cli({"rings"});
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "");
}

// A script that keeps the results (a path, an analysis) must learn that they were not kept:
// standard output that cannot be written ends the run with 4 and one line on stderr.
TEST_F(CliProgramTest, ResultsThatCannotBeWrittenEndWithFour) {
    const std::vector<std::vector<std::string>> cases = {
        {"analyse", Path("f/key.bin")},
        {"analyse", Path("f/key.bin"), "--json"},
        {"rings"},
        {"generate", "16", "-o", Path("out"), "-q"},
        {"xor", Path("f/in.txt"), "-k", Path("f/key.bin"), "-o", Path("out"), "-q"},
    };
    for (const std::vector<std::string>& args : cases) {
        SCOPED_TRACE(args[0] + " " + args.back());
        std::filesystem::remove_all(Path("out"));
        BackgroundOptions options;
        options.folder = Path("cwd");
        options.outputFile = "/dev/full";
        options.errorFile = Path("cli-errors");
        BackgroundProgram program = StartBackground(TANDRIX_CLI_EXE, args, Environment(), options);
        EXPECT_EQ(program.WaitForExit(std::chrono::seconds(60)), std::optional<int>(4));
        const std::vector<std::string> lines = Lines(ReadBytes(Path("cli-errors")));
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            "tandrix-cli: the results cannot be written to standard output."),
                  lines.end())
            << ReadBytes(Path("cli-errors"));
    }
}

// A symbolic link at the output's name leads the write to the file it names, which may lie
// outside the output folder: a link planted beside a container from someone else must be
// refused as an existing file is, even when the file it names is not there yet.
TEST_F(CliProgramTest, ALinkAtTheOutputNameIsRefusedWithoutForce) {
    ASSERT_EQ(Cli({"seal", Path("f/in.txt"), "-k", Path("f/key.bin"), "-o", Path("sealed")}).status,
              0);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string link;  // made in the output folder, naming a file that is not there
        std::string line;
    };
    const std::string exists = std::string(kOutputExistsText) + " \"";
    const std::string keyExists = std::string(kKeyFileExistsText) + " \"";
    const std::string refused = "\" (refused; --force replaces it)";
    const std::vector<Case> cases = {
        {"open",
         {"open", Path("sealed/in.tdx"), "-k", Path("f/key.bin")},
         Path("sealed/in.txt"),
         exists + Path("sealed/in.txt") + refused},
        {"xor",
         {"xor", Path("f/in.txt"), "-k", Path("f/key.bin"), "-o", Path("out")},
         Path("out/XOR in.txt"),
         exists + Path("out/XOR in.txt") + refused},
        {"seal",
         {"seal", Path("f/in.txt"), "-k", Path("f/key.bin"), "-o", Path("out")},
         Path("out/in.tdx"),
         exists + Path("out/in.tdx") + refused},
        {"generate",
         {"generate", "16", "-o", Path("out")},
         Path("out/KeyFile.txt"),
         keyExists + Path("out/KeyFile.txt") + refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(Path("out"));
        std::filesystem::remove_all(Path("elsewhere"));
        std::filesystem::create_directories(Path("out"));
        std::filesystem::create_directories(Path("elsewhere"));
        std::filesystem::remove(c.link);
        std::filesystem::create_symlink(Path("elsewhere/planted"), c.link);

        const ProgramRun run = Cli(c.args);
        EXPECT_EQ(run.status, 4) << run.err;
        const std::vector<std::string> lines = Lines(run.err);
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << run.err;
        EXPECT_FALSE(Exists(Path("elsewhere/planted")));
        EXPECT_TRUE(std::filesystem::is_symlink(c.link));

        // --force replaces what the link names, as it replaces an existing output.
        std::vector<std::string> forced = c.args;
        forced.push_back("--force");
        EXPECT_EQ(Cli(forced).status, 0);
        EXPECT_TRUE(Exists(Path("elsewhere/planted")));
        std::filesystem::remove(c.link);
    }
}

// --ring takes what the Drive source offers: the rings of removable and optical drives. A
// KeyRing.txt on a fixed drive is nobody's key ring.
TEST_F(CliProgramTest, RingOfAFixedDriveIsRefused) {
    WriteBytes(Path("fixed/KeyRing.txt"), "Fixed key\r\nk.bin\r\n");
    WriteBytes(Path("fixed/k.bin"), Varied(3000, 5));
    std::vector<EnvChange> env = Environment();
    for (EnvChange& change : env) {
        if (change.first == "TANDRIX_DRIVES")
            change.second = "E=" + Path("stick") + ":removable;F=" + Path("fixed") + ":fixed";
    }
    const ProgramRun run = RunProgram(
        TANDRIX_CLI_EXE, {"xor", Path("f/in.txt"), "--ring", "F:Fixed key"}, env, Path("cwd"));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "No key ring on drive F: a key ring is a KeyRing.txt at the root of a removable or "
              "optical drive.\n");
    EXPECT_FALSE(Exists(Path("f/XOR in.txt")));
    // The removable drive's ring is taken as before.
    EXPECT_EQ(RunProgram(TANDRIX_CLI_EXE, {"xor", Path("f/in.txt"), "--ring", "E:Office key"}, env,
                         Path("cwd"))
                  .status,
              0);
}

// As the window's key bytes field: only the first N bytes of the key file are used.
TEST_F(CliProgramTest, KeyBytesUsesTheKeyFilesFirstBytes) {
    WriteBytes(Path("f/first.bin"), ReadBytes(Path("f/key.bin")).substr(0, 10));
    ASSERT_EQ(Cli({"xor", Path("f/in.txt"), "-k", Path("f/key.bin"), "--key-bytes", "10",
                   "--accept-short-key", "-o", Path("limited")})
                  .status,
              0);
    ASSERT_EQ(Cli({"xor", Path("f/in.txt"), "-k", Path("f/first.bin"), "--accept-short-key", "-o",
                   Path("short")})
                  .status,
              0);
    EXPECT_EQ(ReadBytes(Path("limited/XOR in.txt")), ReadBytes(Path("short/XOR in.txt")));
    EXPECT_NE(ReadBytes(Path("limited/XOR in.txt")), ReadBytes(Path("f/in.txt")));
}

TEST_F(CliProgramTest, ForceReplacesAnExistingOutput) {
    WriteBytes(Path("f/XOR in.txt"), "an older output");
    const ProgramRun run = Cli({"xor", Path("f/in.txt"), "-k", Path("f/key.bin"), "--force", "-q"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, Path("f/XOR in.txt") + "\n");
    EXPECT_NE(ReadBytes(Path("f/XOR in.txt")), "an older output");
}

// One trailing line feed is the end of the line a user typed or echoed, not key material;
// a second one is.
TEST_F(CliProgramTest, KeyStringFromStandardInputDropsOneTrailingLineFeed) {
    const std::string data = ReadBytes(Path("f/in.txt"));
    struct Case {
        std::string input;
        std::string key;
    };
    const std::string longKey(300, 'L');
    for (const Case& c : std::vector<Case>{{"horse battery", "horse battery"},
                                           {"horse battery\n", "horse battery"},
                                           {"horse battery\n\n", "horse battery\n"},
                                           {"two\nlines", "two\nlines"},
                                           {longKey + "\n", longKey.substr(0, 289)}}) {
        SCOPED_TRACE(c.input);
        std::filesystem::remove(Path("f/XOR in.txt"));
        const ProgramRun run =
            CliWithInput({"xor", Path("f/in.txt"), "--key-string-stdin"}, c.input);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ReadBytes(Path("f/XOR in.txt")), XorWithString(data, c.key));
        const bool warned =
            run.err.find("The key string is longer than the 289 characters a job keeps") !=
            std::string::npos;
        EXPECT_EQ(warned, c.key.size() == 289);
    }
}

TEST_F(CliProgramTest, StoredKeyPathIsUsedOnlyWhenAskedAndThenNamed) {
    // Beside its key: a key outside the container's folder is asked about (its own test).
    ASSERT_EQ(Cli({"seal", Path("f/in.txt"), "-k", Path("f/key.bin"), "--store-key-name"}).status,
              0);
    const std::string container = Path("f/in.tdx");

    const ProgramRun unasked = Cli({"open", container, "-o", Path("back")});
    EXPECT_EQ(unasked.status, 2);
    EXPECT_FALSE(Exists(Path("back/in.txt")));

    const ProgramRun asked = Cli({"open", container, "--stored-key", "-o", Path("back")});
    EXPECT_EQ(asked.status, 0) << asked.err;
    const std::vector<std::string> lines = Lines(asked.err);
    EXPECT_NE(
        std::find(lines.begin(), lines.end(),
                  "Using the key file stored in the container: \"" + Path("f/key.bin") + "\""),
        lines.end())
        << asked.err;
    EXPECT_EQ(ReadBytes(Path("back/in.txt")), ReadBytes(Path("f/in.txt")));

    // A container that names no key file gives --stored-key nothing to use.
    ASSERT_EQ(Cli({"seal", Path("f/in.txt"), "-k", Path("f/key.bin"), "-o", Path("plain")}).status,
              0);
    const ProgramRun nothing =
        Cli({"open", Path("plain/in.tdx"), "--stored-key", "-o", Path("b2")});
    EXPECT_EQ(nothing.status, 2);
    EXPECT_EQ(nothing.err, "The container stores no key file path; give its key.\n");
}

TEST_F(CliProgramTest, EverySubcommandHasHelpThatCitesTheStatuses) {
    for (const char* sub : {"seal", "open", "xor", "analyse", "generate", "keystore", "rings"}) {
        SCOPED_TRACE(sub);
        const ProgramRun run = Cli({sub, "--help"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out.rfind(std::string("Usage: tandrix-cli ") + sub, 0), 0u) << run.out;
        EXPECT_NE(run.out.find("Exit status"), std::string::npos);
        const bool job =
            std::string(sub) == "seal" || std::string(sub) == "open" || std::string(sub) == "xor";
        EXPECT_EQ(run.out.find("never taken from the arguments") != std::string::npos, job);
    }
    const ProgramRun version = Cli({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "tandrix-cli 1.4\n");
}

// Other users read a process's arguments in /proc: the key string must never be among them,
// nor in its environment, while the program runs with it.
TEST_F(CliProgramTest, KeyStringNeverReachesTheProcessList) {
    const std::string key = "correct-horse-7d1c-battery";
    WriteBytes(Path("keyinput"), key + "\n");
    const std::string hold = Path("held");
    std::vector<EnvChange> env = Environment();
    env.push_back({"TANDRIX_TEST_JOB_HOLD", hold});
    BackgroundProgram program =
        StartCli({"xor", Path("f/in.txt"), "--key-string-stdin"}, env, Path("keyinput"));
    // The job holds once it has written its first bytes: the key has been read and is in use.
    ASSERT_TRUE(WaitFor([&] { return Exists(hold); }, std::chrono::seconds(60)));
    for (const char* file : {"cmdline", "environ"}) {
        const std::string seen = ReadBytes("/proc/" + std::to_string(program.pid()) + "/" + file);
        // A non-dumpable program's environment is root's alone.
        if (std::string(file) == "environ" && seen.empty() && geteuid() != 0)
            continue;
        EXPECT_FALSE(seen.empty()) << file;
        EXPECT_EQ(seen.find(key), std::string::npos) << file;
    }
    EXPECT_TRUE(program.Running());
}

// From a terminal the key string is read with the echo off, and the terminal is as it was
// afterwards.
TEST_F(CliProgramTest, KeyStringFromATerminalIsNotEchoed) {
    const Terminal terminal;
    ASSERT_TRUE(terminal.Open());
    const int master = terminal.master();
    const std::string& slavePath = terminal.path();
    auto echoing = [&terminal] { return terminal.Echoing(); };
    ASSERT_TRUE(echoing());

    BackgroundProgram program =
        StartCli({"xor", Path("f/in.txt"), "--key-string-stdin", "-q"}, Environment(), slavePath);
    ASSERT_TRUE(
        WaitFor([&] { return !echoing() || !program.Running(); }, std::chrono::seconds(60)));
    ASSERT_FALSE(echoing());
    const std::string typed = "typed-secret-42\n";
    ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    // xor asks again; the echo is off for the second line too.
    ASSERT_TRUE(WaitFor(
        [&] {
            return (program.Output().find("Again: ") != std::string::npos && !echoing()) ||
                   !program.Running();
        },
        std::chrono::seconds(60)));
    ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    ASSERT_EQ(program.WaitForExit(std::chrono::seconds(60)), std::optional<int>(0))
        << program.Output();
    EXPECT_TRUE(echoing());

    // Whatever the terminal shows after the key was typed holds none of it.
    const std::string shown = terminal.Shown();
    EXPECT_EQ(shown.find("typed-secret"), std::string::npos) << shown;
    EXPECT_EQ(ReadBytes(Path("f/XOR in.txt")),
              XorWithString(ReadBytes(Path("f/in.txt")), "typed-secret-42"));
}

// A container's stored name comes back in the path open prints: a terminal is shown its
// control characters as \xHH, a script is given the name itself.
TEST_F(CliProgramTest, ATerminalIsShownNoControlCharactersOfAStoredName) {
    const std::string name =
        "a\x1b]0;owned\x07"
        "b.txt";
    WriteBytes(Path("f/" + name), "sealed by someone else");
    ASSERT_EQ(
        Cli({"seal", Path("f/" + name), "-k", Path("f/key.bin"), "-o", Path("sealed")}).status, 0);
    const std::string container = Path(
        "sealed/a\x1b]0;owned\x07"
        "b.tdx");

    const ProgramRun piped = Cli({"open", container, "-k", Path("f/key.bin"), "-o", Path("piped")});
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, Path("piped/" + name) + "\n");

    auto shownBy = [this](const std::vector<std::string>& args) { return ShownOnTerminal(args); };
    EXPECT_EQ(shownBy({"open", container, "-k", Path("f/key.bin"), "-o", Path("shown"), "-q"}),
              Path("shown/a\\x1b]0;owned\\x07b.txt") + "\r\n");
    EXPECT_EQ(ReadBytes(Path("shown/" + name)), "sealed by someone else");
    // A tab, which commands nothing, is shown as it is.
    EXPECT_EQ(shownBy({"rings"}), "E:Office key\tE:/keys/office.bin\r\n");
}

// A name made to order, one that clears the screen, turns the rest of the line around or
// starts a control sequence in one byte, reaches stderr escaped whatever stderr is; stdout
// gives a script the name itself and a terminal the escaped one. A backslash is doubled, so
// what is shown reads back as one name.
TEST_F(CliProgramTest, NamesThatCouldSteerATerminalAreShownEscaped) {
    const std::string name =
        "a\x1b[2J\xe2\x80\xae\\\xc2\x9b\x9b"
        "b";
    const std::string shown = "a\\x1b[2J\\u202e\\\\\\u009b\\x9bb";
    WriteBytes(Path("f/" + name + ".txt"), "a name made to order");
    WriteBytes(Path("f/" + name + ".tdx"), "an older container");
    WriteBytes(Path("f/empty " + name + ".txt"), "");

    const struct {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string line;
    } refusals[] = {
        {"an empty input",
         {"xor", "{F}/empty " + name + ".txt", "-k", "{F}/key.bin"},
         1,
         "File Read Error with \"{F}/empty " + shown + ".txt\": the file is empty."},
        {"an output that exists",
         {"seal", "{F}/" + name + ".txt", "-k", "{F}/key.bin"},
         4,
         "Output File name already exists. \"{F}/" + shown +
             ".tdx\" (refused; --force replaces it)"},
        {"a key file that cannot be opened",
         {"xor", "{F}/" + name + ".txt", "-k", "{F}/gone " + name},
         2,
         "Key File Error with \"{F}/gone " + shown + "\": No such file or directory."},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args;
        for (const std::string& a : c.args) args.push_back(Fill(a, Path("f")));
        const ProgramRun run = Cli(args);
        EXPECT_EQ(run.status, c.status);
        const std::vector<std::string> lines = Lines(run.err);
        EXPECT_NE(std::find(lines.begin(), lines.end(), Fill(c.line, Path("f"))), lines.end())
            << run.err;
        for (const std::string raw : {"\x1b", "\xe2\x80\xae", "\x9b"})
            EXPECT_EQ(run.err.find(raw), std::string::npos) << run.err;
        EXPECT_EQ(ShownOnTerminal(args, c.status), Fill(c.line, Path("f")) + "\r\n");
    }

    const std::vector<std::string> xor_ = {"xor", Path("f/" + name + ".txt"), "-k",
                                           Path("f/key.bin"), "-q"};
    auto into = [&xor_](const std::string& folder) {
        std::vector<std::string> args = xor_;
        args.insert(args.end(), {"-o", folder});
        return args;
    };
    const ProgramRun piped = Cli(into(Path("piped")));
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, Path("piped/XOR " + name + ".txt") + "\n");
    EXPECT_EQ(ShownOnTerminal(into(Path("shown"))), Path("shown/XOR " + shown + ".txt") + "\r\n");
    EXPECT_EQ(ReadBytes(Path("shown/XOR " + name + ".txt")),
              ReadBytes(Path("piped/XOR " + name + ".txt")));

    // A ring's entry names come from the stick: each is shown escaped, between the tab that
    // parts the fields.
    WriteBytes(Path("stick/KeyRing.txt"), "Office " + name + "\tkey\r\nkeys/office.bin\r\n");
    EXPECT_EQ(Cli({"rings"}).out, "E:Office " + name + "\tkey\tE:/keys/office.bin\n");
    EXPECT_EQ(ShownOnTerminal({"rings"}), "E:Office " + shown + "\\x09key\tE:/keys/office.bin\r\n");

    // JSON escapes what could steer a terminal in its own way, to a script and a terminal
    // alike, and stays JSON.
    const std::string json =
        "{\"file\":\"" + Path("f/a\\u001b[2J\\u202e\\\\\\u009b\\ufffdb.txt") + "\",";
    const ProgramRun analysed = Cli({"analyse", Path("f/" + name + ".txt"), "--json"});
    EXPECT_EQ(analysed.out.rfind(json, 0), 0u) << analysed.out;
    EXPECT_EQ(ShownOnTerminal({"analyse", Path("f/" + name + ".txt"), "--json"}).rfind(json, 0),
              0u);
}

// A container of 4 GiB or more could never be opened again: seal refuses an input that would
// make one, before reading it, and says why. An input one byte smaller is sealed: such a run
// is held once its job is under way and then ended, so that no case reads or writes 4 GiB.
TEST_F(CliProgramTest, SealRefusesAnInputThatWouldMakeAContainerTooLargeToOpen) {
    constexpr std::uint64_t k4GiB = std::uint64_t{1} << 32;
    const std::vector<std::string> keyString = {"--key-string-stdin"};
    const std::vector<std::string> keyName = {"-k", Path("f/key.bin"), "--accept-short-key",
                                              "--store-key-name"};
    const std::vector<std::string> both = {
        "-k", Path("f/key.bin"), "--accept-short-key", "--store-key-name", "--description", "big"};
    const std::vector<std::string> described = {"--key-string-stdin", "--description", "big"};
    struct Case {
        const char* what;
        const char* command;
        std::uint64_t size;
        std::vector<std::string> options;
        bool refused;
    };
    const Case cases[] = {
        {"one byte below the limit", "seal", k4GiB - 337, keyString, false},
        {"with its header 4 GiB", "seal", k4GiB - 336, keyString, true},
        {"4 GiB less one", "seal", k4GiB - 1, keyString, true},
        {"with a description, one byte below", "seal", k4GiB - 637, described, false},
        {"with a description, 4 GiB", "seal", k4GiB - 636, described, true},
        {"with the key file's name, 4 GiB", "seal", k4GiB - 636, keyName, true},
        {"with both, one byte below", "seal", k4GiB - 937, both, false},
        {"with both, 4 GiB", "seal", k4GiB - 936, both, true},
        {"xor makes no container", "xor", k4GiB - 1, keyString, false},
    };
    WriteBytes(Path("key string"), "k\n");
    const std::string input = Path("big/big.bin");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(Path("big"));
        WriteBytes(input, "");
        std::filesystem::resize_file(input, c.size);
        std::vector<std::string> args = {c.command, input};
        args.insert(args.end(), c.options.begin(), c.options.end());
        if (c.refused) {
            const ProgramRun run = CliWithInput(args, "k\n");
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err,
                      "\"" + input +
                          "\": The file is too large to EnCrypt in Classic mode: with its header "
                          "the Tandrix file would reach 4 GB, too large to DeCrypt. XOR mode can "
                          "EnCrypt it.\n");
        } else {
            const std::string hold = Path("held");
            std::filesystem::remove(hold);
            std::vector<EnvChange> env = Environment();
            env.push_back({"TANDRIX_TEST_JOB_HOLD", hold});
            BackgroundProgram program = StartCli(args, env, Path("key string"));
            ASSERT_TRUE(WaitFor([&] { return Exists(hold) || !program.Running(); },
                                std::chrono::seconds(60)));
            ASSERT_TRUE(program.Running()) << program.Output();
            ASSERT_EQ(kill(program.pid(), SIGTERM), 0);
            EXPECT_EQ(program.WaitForExit(std::chrono::seconds(60)), std::optional<int>(-1));
        }
        // Nothing is left beside the input, neither a container nor a part of one.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("big")),
                                std::filesystem::directory_iterator()),
                  1);
    }
}

// A user who gives up at the key prompt gets the terminal back with its echo: the run ends by
// the signal, after the echo is restored.
TEST_F(CliProgramTest, AnEndingSignalAtTheKeyPromptRestoresTheEcho) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(signal);
        const Terminal terminal;
        ASSERT_TRUE(terminal.Open());
        const std::string& slavePath = terminal.path();
        auto echoing = [&terminal] { return terminal.Echoing(); };
        BackgroundProgram program = StartCli({"xor", Path("f/in.txt"), "--key-string-stdin", "-q"},
                                             Environment(), slavePath);
        ASSERT_TRUE(
            WaitFor([&] { return !echoing() || !program.Running(); }, std::chrono::seconds(60)));
        ASSERT_TRUE(program.Running()) << program.Output();
        ASSERT_EQ(kill(program.pid(), signal), 0);
        EXPECT_EQ(program.WaitForExit(std::chrono::seconds(60)), std::optional<int>(-1));
        EXPECT_EQ(program.signal(), signal);
        EXPECT_TRUE(echoing());
        EXPECT_FALSE(Exists(Path("f/XOR in.txt")));
    }
}

// The state letter of /proc/PID/stat ('T' when stopped), or 0.
char ProcessState(pid_t pid) {
    const std::string stat = ReadBytes("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t end = stat.rfind(')');
    return end == std::string::npos || end + 2 >= stat.size() ? '\0' : stat[end + 2];
}

// Ctrl+Z at the key prompt gives the shell its terminal back with the echo on and stops; on
// continuing, the echo is off again, the question comes again, and what was typed before the
// stop is not part of the key.
TEST_F(CliProgramTest, AStopAtTheKeyPromptGivesTheEchoBackAndAsksAgain) {
    const Terminal terminal;
    ASSERT_TRUE(terminal.Open());
    auto echoing = [&terminal] { return terminal.Echoing(); };
    BackgroundProgram program = StartCli({"xor", Path("f/in.txt"), "--key-string-stdin", "-q"},
                                         Environment(), terminal.path());
    // The prompt goes to stderr, which is the program's output file here.
    auto asked = [&](std::size_t times) {
        return WaitFor(
            [&] {
                const std::string shown = program.Output();
                std::size_t count = 0;
                for (std::size_t at = 0; (at = shown.find("Key string: ", at)) != std::string::npos;
                     ++at)
                    ++count;
                return (count >= times && !echoing()) || !program.Running();
            },
            std::chrono::seconds(60));
    };
    ASSERT_TRUE(asked(1));
    ASSERT_TRUE(program.Running()) << program.Output();
    ASSERT_TRUE(terminal.Type("typed-before-stop"));

    ASSERT_EQ(kill(program.pid(), SIGTSTP), 0);
    ASSERT_TRUE(
        WaitFor([&] { return ProcessState(program.pid()) == 'T'; }, std::chrono::seconds(60)));
    EXPECT_TRUE(echoing());

    ASSERT_EQ(kill(program.pid(), SIGCONT), 0);
    ASSERT_TRUE(asked(2)) << program.Output();
    ASSERT_TRUE(program.Running()) << program.Output();
    ASSERT_TRUE(terminal.Type("after-the-stop\n"));
    ASSERT_TRUE(WaitFor(
        [&] {
            return (program.Output().find("Again: ") != std::string::npos && !echoing()) ||
                   !program.Running();
        },
        std::chrono::seconds(60)));
    ASSERT_TRUE(terminal.Type("after-the-stop\n"));
    ASSERT_EQ(program.WaitForExit(std::chrono::seconds(60)), std::optional<int>(0))
        << program.Output();
    EXPECT_TRUE(echoing());
    EXPECT_EQ(ReadBytes(Path("f/XOR in.txt")),
              XorWithString(ReadBytes(Path("f/in.txt")), "after-the-stop"));
}

// A run ended by a signal leaves nothing of its output and ends by that signal.
TEST_F(CliProgramTest, ASignalDuringTheJobLeavesNoOutput) {
    const std::string hold = Path("held");
    std::vector<EnvChange> env = Environment();
    env.push_back({"TANDRIX_TEST_JOB_HOLD", hold});
    const Snapshot before = TakeSnapshot(Path("f"));
    BackgroundProgram program = StartCli({"seal", Path("f/in.txt"), "-k", Path("f/key.bin")}, env);
    ASSERT_TRUE(WaitFor([&] { return Exists(hold); }, std::chrono::seconds(60)));
    ASSERT_EQ(kill(program.pid(), SIGTERM), 0);
    EXPECT_EQ(program.WaitForExit(std::chrono::seconds(60)), std::optional<int>(-1));
    EXPECT_EQ(program.signal(), SIGTERM);
    EXPECT_EQ(SnapshotDifferences(before, TakeSnapshot(Path("f"))), "");
}

}  // namespace
}  // namespace tandrix::test
