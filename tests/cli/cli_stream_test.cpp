// seal, open and xor in a pipeline: "-" reads standard input, "-o -" writes standard output,
// a FIFO is read as a file would be, and what goes through a pipe is byte for byte what the
// same job makes of files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_fixture.h"

namespace tandrix::test {
namespace {

// Runs the command-line program under /bin/sh, so that its pipes, redirections and FIFO are real
// ones, and compares the bytes that come out with those of a run on plain files. SetUp lays an
// input and a key in the folder f, which is also where Shell runs its lines, so in.bin in a shell
// line and Path("f/in.bin") in a check are the same file. TMPDIR points at a private folder, which
// lets the tests count what a run leaves behind there.
class CliStreamTest : public CliTest {
  public:
    void SetUp() override {
        CliTest::SetUp();
        // At 70000 bytes the input exceeds the 65536 that a Linux pipe holds by default, so it
        // cannot pass through in one filling. The key is longer than the input.
        WriteBytes(Path("f/in.bin"), Varied(70000, 3));
        WriteBytes(Path("f/key.bin"), Varied(80000, 4));
        // LeftInTemporaryFolder iterates this folder and would throw if it were missing; it leaves
        // this file out of its count.
        WriteBytes(Path("tmp/.keep"), "");
    }
    std::vector<EnvChange> Environment() const {
        std::vector<EnvChange> env = CliTest::Environment();
        env.push_back({"TMPDIR", Path("tmp")});
        return env;
    }
    // A shell line run in the files' folder with the program as $CLI.
    ProgramRun Shell(const std::string& line) const {
        std::vector<EnvChange> env = Environment();
        env.push_back({"CLI", TANDRIX_CLI_EXE});
        // The status of a pipeline is that of its last command.
        return RunProgram("/bin/sh", {"-c", line}, env, Path("f"));
    }
    // What the private temporary folder holds besides the fixture's own file.
    std::size_t LeftInTemporaryFolder() const {
        std::size_t left = 0;
        // The iterator does not descend, so a leftover folder counts as one entry whatever it
        // holds.
        for (const auto& entry : std::filesystem::directory_iterator(Path("tmp")))
            left += entry.path().filename() != ".keep";
        return left;
    }
};

TEST_F(CliStreamTest, RoundTripsThroughPipesEqualTheFileResults) {
    // Writes "f/XOR in.bin", the reference for the piped run below.
    ASSERT_EQ(Cli({"xor", Path("f/in.bin"), "-k", Path("f/key.bin")}).status, 0);
    const ProgramRun xored = Shell("\"$CLI\" xor - -k key.bin -o - <in.bin");
    EXPECT_EQ(xored.status, 0) << xored.err;
    EXPECT_EQ(xored.err, "");
    // Comparing inside EXPECT_TRUE keeps a failure from printing 70000 bytes of binary data.
    EXPECT_TRUE(xored.out == ReadBytes(Path("f/XOR in.bin")));

    const ProgramRun sealedAndOpened = Shell(
        "\"$CLI\" seal - --name in.bin -k key.bin -o - <in.bin | \"$CLI\" open - -k key.bin -o -");
    // This is the status of open alone; a seal that failed has to show in the bytes compared next.
    EXPECT_EQ(sealedAndOpened.status, 0) << sealedAndOpened.err;
    EXPECT_TRUE(sealedAndOpened.out == ReadBytes(Path("f/in.bin")));

    // The container from a pipe stores the given name, and opens under it as a file.
    const ProgramRun sealed =
        Shell("\"$CLI\" seal - --name report.pdf -k key.bin -o - <in.bin >s.tdx");
    EXPECT_EQ(sealed.status, 0) << sealed.err;
    const ProgramRun opened =
        Cli({"open", Path("f/s.tdx"), "-k", Path("f/key.bin"), "-o", Path("opened")});
    EXPECT_EQ(opened.status, 0) << opened.err;
    EXPECT_EQ(opened.out, Path("opened/report.pdf") + "\n");
    EXPECT_TRUE(ReadBytes(Path("opened/report.pdf")) == ReadBytes(Path("f/in.bin")));
    EXPECT_EQ(LeftInTemporaryFolder(), 0u);
}

TEST_F(CliStreamTest, AFifoIsReadAsAFileOfItsName) {
    // The FIFO must exist before the shell line runs, or the redirection would create a regular
    // file of that name.
    ASSERT_EQ(::mkfifo(Path("f/pipe.bin").c_str(), 0600), 0);
    // Opening a FIFO for writing blocks until a reader opens it, so cat runs in the background; in
    // the foreground the line would never reach the program.
    const ProgramRun run = Shell("cat in.bin >pipe.bin & \"$CLI\" xor pipe.bin -k key.bin");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, Path("f/XOR pipe.bin") + "\n");
    ASSERT_EQ(Cli({"xor", Path("f/in.bin"), "-k", Path("f/key.bin")}).status, 0);
    EXPECT_TRUE(ReadBytes(Path("f/XOR pipe.bin")) == ReadBytes(Path("f/XOR in.bin")));
}

TEST_F(CliStreamTest, StreamsThatCannotBeUsedAreRefusedAndLeaveNoFile) {
    struct Case {
        const char* what;
        std::string line;
        int status;
        std::string err;  // the whole of stderr
    };
    const Case cases[] = {
        {"seal without a name", "\"$CLI\" seal - -k key.bin <in.bin", 5,
         "tandrix-cli seal: - takes --name NAME, the name to store (see tandrix-cli seal --help)"},
        {"xor to a folder without a name", "\"$CLI\" xor - -k key.bin <in.bin", 5,
         "tandrix-cli xor: - takes --name NAME, or -o - (see tandrix-cli xor --help)"},
        {"a name with a folder", "\"$CLI\" seal - --name a/b -k key.bin -o - <in.bin", 5,
         "tandrix-cli seal: --name takes a file name without a folder, and no .tdx: \"a/b\" (see "
         "tandrix-cli seal --help)"},
        {"the key string from the same input", "\"$CLI\" xor - --key-string-stdin -o - <in.bin", 5,
         "tandrix-cli xor: - and --key-string-stdin both read standard input (see tandrix-cli "
         "xor --help)"},
        {"an empty input", "\"$CLI\" xor - -k key.bin -o - </dev/null", 1,
         "File Read Error with \"standard input\": the file is empty."},
        {"an output that cannot be written", "\"$CLI\" xor - -k key.bin -o - <in.bin >/dev/full", 4,
         "tandrix-cli: the output cannot be written to standard output: No space left on "
         "device."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramRun run = Shell(c.line);
        EXPECT_EQ(run.status, c.status);
        // The table holds each message without its final newline, and the exact match also rules
        // out further output.
        EXPECT_EQ(run.err, c.err + "\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(LeftInTemporaryFolder(), 0u);
        // Either file would mean that "-" had been taken for a file name, as in.bin gives "XOR
        // in.bin".
        EXPECT_FALSE(Exists(Path("f/-")));
        EXPECT_FALSE(Exists(Path("f/XOR -")));
    }
}

}  // namespace
}  // namespace tandrix::test
