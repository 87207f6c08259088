// What tandrix-cli writes on stderr: nothing when a command succeeds (its notes only with
// --verbose), and on failure one line naming the whole path with the system's reason.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "keys/key_messages.h"

namespace tandrix::test {
namespace {

// Every "{F}" in text becomes folder.
std::string Fill(std::string text, const std::string& folder) {
    // The search restarts at the front after each replacement, so it ends only while folder itself
    // holds no "{F}". The 3 is the length of "{F}": with folder "/t/f", "{F}/in.tdx" becomes
    // "/t/f/in.tdx".
    for (std::size_t at; (at = text.find("{F}")) != std::string::npos;) text.replace(at, 3, folder);
    return text;
}

// Lays out one folder, f, with a readable input and key beside things that fail in known ways: a
// file of mode 0, a folder where a file is expected, and a folder that takes no new entries. The
// tests write their paths with "{F}" and turn them into real ones through Filled.
class CliFailureLineTest : public CliTest {
  public:
    // The base class goes first: it makes the "cwd" folder that Cli runs the program in.
    void SetUp() override {
        CliTest::SetUp();
        WriteBytes(Path("f/in.txt"), Varied(1000));
        // The key is longer than the input and has its own seed. Varied gives the same leading
        // bytes for the same seed, so a shared one would make the XOR output all zeros.
        WriteBytes(Path("f/key.bin"), Varied(2000, 7));
        // The contents go in before the mode is taken away; afterwards an ordinary account could
        // no longer open the file to write them.
        WriteBytes(Path("f/locked.txt"), Varied(100));
        ::chmod(Path("f/locked.txt").c_str(), 0);
        std::filesystem::create_directories(Path("f/folder"));
        // Mode 0500 lets the owner list and enter the folder but not create anything in it, so an
        // output meant for it fails with "Permission denied".
        std::filesystem::create_directories(Path("f/shut"));
        ::chmod(Path("f/shut").c_str(), 0500);
    }
    // While its mode is 0500, nothing inside shut can be removed, so the owner's write permission
    // returns before the base class's TearDown. The file locked.txt needs no such step: removing a
    // file depends on its folder's mode, not its own.
    void TearDown() override {
        ::chmod(Path("f/shut").c_str(), 0700);
        CliTest::TearDown();
    }
    // Returns a filled copy and leaves the table's row as it was; arguments without "{F}", such as
    // "-k", pass through unchanged.
    std::vector<std::string> Filled(const std::vector<std::string>& args) const {
        std::vector<std::string> filled;
        for (const std::string& a : args) filled.push_back(Fill(a, Path("f")));
        return filled;
    }
};

TEST_F(CliFailureLineTest, AFailureLineNamesThePathAndTheSystemsReason) {
    struct Case {
        const char* what;
        std::vector<std::string> args;  // "{F}" stands for the files' folder
        // The exit status tells which file failed: 1 for an input, 2 for a key file, 4 for an
        // output. The command analyse reads its file as a key file, so a missing one gives 2 there
        // and not 1.
        int status;
        // Held without its line feed, which is added when it is compared.
        std::string line;
        bool bypassedByRoot;  // root reads and writes whatever the mode says
    };
    // clang-format off
    const Case cases[] = {
        {"missing input", {"xor", "{F}/nope.bin", "-k", "{F}/key.bin"}, 1,
         "File Read Error with \"{F}/nope.bin\": No such file or directory.", false},
        {"input of no permission", {"seal", "{F}/locked.txt", "-k", "{F}/key.bin"}, 1,
         "File Read Error with \"{F}/locked.txt\": Permission denied.", true},
        {"input that is a folder", {"xor", "{F}/folder", "-k", "{F}/key.bin"}, 1,
         "File Read Error with \"{F}/folder\": Is a directory.", false},
        {"missing key file", {"seal", "{F}/in.txt", "-k", "{F}/nope.key"}, 2,
         "Key File Error with \"{F}/nope.key\": No such file or directory.", false},
        {"key file that is a folder", {"xor", "{F}/in.txt", "-k", "{F}/folder"}, 2,
         "Key File Error with \"{F}/folder\": Is a directory.", false},
        {"key file of no permission", {"xor", "{F}/in.txt", "-k", "{F}/locked.txt"}, 2,
         "Key File Error with \"{F}/locked.txt\": Permission denied.", true},
        {"output folder that cannot be written",
         {"xor", "{F}/in.txt", "-k", "{F}/key.bin", "-o", "{F}/shut"}, 4,
         "File Write Error with \"{F}/shut/XOR in.txt\": Permission denied.", true},
        {"analyse a missing file", {"analyse", "{F}/nope.bin"}, 2,
         "Cannot open Keyfile \"{F}/nope.bin\": No such file or directory.", false},
        {"analyse a folder", {"analyse", "{F}/folder"}, 2,
         "Cannot open Keyfile \"{F}/folder\": Is a directory.", false},
        {"--for a missing file", {"generate", "--for", "{F}/nope.bin"}, 1,
         "File Read Error with \"{F}/nope.bin\": No such file or directory.", false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // File modes do not stop an effective user id of 0, so these rows would not fail as
        // expected under root. Only they are passed over; the rows about missing files and folders
        // still run.
        if (c.bypassedByRoot && ::geteuid() == 0)
            continue;
        const ProgramRun run = Cli(Filled(c.args));
        EXPECT_EQ(run.status, c.status) << run.err;
        // Comparing the whole of stderr also rules out a second line or a missing line feed.
        EXPECT_EQ(run.err, Fill(c.line, Path("f")) + "\n");
    }
}

// A job whose write fails part way says the reason the write gave: a file system of 16 KiB
// holds the output's first pieces, then has no room.
TEST_F(CliFailureLineTest, AWriteThatFailsPartWaySaysTheSystemsReason) {
    const std::string small = Path("f/small");
    std::filesystem::create_directories(small);
    // Mounting takes privileges a normal account lacks, so the test is skipped there. The folder
    // must exist before it can serve as mount point.
    if (::mount("tandrix-test", small.c_str(), "tmpfs", 0, "size=16k") != 0)
        GTEST_SKIP() << "a file system cannot be mounted here (errno " << errno << ")";
    // Input and key lie outside the small file system, so only the output meets its limit: 200000
    // bytes against 16384, about twelve times too much.
    WriteBytes(Path("f/large.bin"), Varied(200000));
    WriteBytes(Path("f/large.key"), Varied(200000, 3));
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string line;
    };
    // clang-format off
    const Case cases[] = {
        {"xor", {"xor", "{F}/large.bin", "-k", "{F}/large.key", "-o", "{F}/small"},
         "File Write Error with \"{F}/small/XOR large.bin\": No space left on device."},
        {"seal", {"seal", "{F}/large.bin", "-k", "{F}/large.key", "-o", "{F}/small"},
         "File Write Error with \"{F}/small/large.tdx\": No space left on device."},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramRun run = Cli(Filled(c.args));
        // The checks in this loop are EXPECT and not ASSERT, because an ASSERT would leave the
        // test at once and skip the unmount after the loop.
        EXPECT_EQ(run.status, 4) << run.err;
        EXPECT_EQ(run.err, Fill(c.line, Path("f")) + "\n");
        // The partial output must be gone. This also gives the seal row the full 16 KiB again
        // after the xor row.
        EXPECT_TRUE(std::filesystem::is_empty(small));
    }
    ::umount(small.c_str());
}

// A script reads the written path on stdout; stderr stays empty unless asked for the notes.
TEST_F(CliFailureLineTest, ASuccessIsSilentOnStderrAndVerboseGivesTheWindowsReport) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string out;      // "{F}" as above
        std::string verbose;  // the line --verbose adds, its start
    };
    // The order matters: open reads the in.tdx that the seal row has just written.
    const Case cases[] = {
        {"seal",
         {"seal", "{F}/in.txt", "-k", "{F}/key.bin"},
         "{F}/in.tdx\n",
         "Finished XORing in "},
        {"open",
         {"open", "{F}/in.tdx", "-k", "{F}/key.bin", "-o", "{F}/opened"},
         "{F}/opened/in.txt\n",
         "Finished XORing in "},
        {"xor",
         {"xor", "{F}/in.txt", "-k", "{F}/key.bin"},
         "{F}/XOR in.txt\n",
         "Finished XORing in "},
        {"generate",
         {"generate", "16", "-o", "{F}/keys"},
         "{F}/keys/KeyFile.txt\n",
         "Key file of 16 bytes written."},
    };
    // Both passes run the same commands, so the outputs of the first are removed before the
    // second; an existing output would be refused without --force. On the first pass there is
    // nothing to remove, which is no error.
    for (const bool verbose : {false, true}) {
        std::filesystem::remove_all(Path("f/opened"));
        std::filesystem::remove_all(Path("f/keys"));
        std::filesystem::remove(Path("f/in.tdx"));
        std::filesystem::remove(Path("f/XOR in.txt"));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (verbose ? " --verbose" : ""));
            std::vector<std::string> args = Filled(c.args);
            if (verbose)
                args.push_back("--verbose");
            const ProgramRun run = Cli(args);
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.out, Fill(c.out, Path("f")));
            if (verbose) {
                // A search with rfind from position 0 can match only at the very start, so 0 means
                // that stderr begins with this text. What follows it in the line is left
                // unchecked.
                EXPECT_EQ(run.err.rfind(c.verbose, 0), 0u) << run.err;
                EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
            } else {
                EXPECT_EQ(run.err, "");
            }
        }
    }
}

}  // namespace
}  // namespace tandrix::test

namespace tandrix::test {
namespace {

// Each input in turn: the good ones are written, each failure has its own line, and the
// status is the first failure's. One key file for several different inputs seals the first
// only, unless reuse is allowed ("{REUSE}": the refusal's line, dated today).
TEST_F(CliFailureLineTest, SeveralInputsAreEachHandledAndTheFirstFailureIsTheStatus) {
    WriteBytes(Path("f/b.txt"), Varied(500, 2));
    // This file stays through all the rows, as the clean-up in the loop leaves it out. The row
    // that writes to out must meet it and be refused.
    WriteBytes(Path("f/out/XOR b.txt"), "an older output");
    // Only one row uses this key, so its first input is the key's first use and its second input
    // is the reuse. Rows that seal both files with key.bin pass --allow-key-reuse instead.
    WriteBytes(Path("f/fresh.key"), Varied(2000, 11));
    struct Case {
        const char* what;
        std::vector<std::string> args;
        // Later inputs do not change it: in the row with an older output, b.txt gives 4 and in.txt
        // is still written, yet the run ends with 4.
        int status;
        std::vector<std::string> out;  // "{F}" as above
        std::vector<std::string> err;
    };
    const Case cases[] = {
        {"xor, one missing",
         {"xor", "{F}/in.txt", "{F}/nope.bin", "{F}/b.txt", "-k", "{F}/key.bin",
          "--allow-key-reuse"},
         1,
         {"{F}/XOR in.txt", "{F}/XOR b.txt"},
         {"File Read Error with \"{F}/nope.bin\": No such file or directory."}},
        {"seal, a missing one and an existing output",
         {"seal", "{F}/nope.bin", "{F}/in.txt", "{F}/b.txt", "-k", "{F}/key.bin",
          "--allow-key-reuse"},
         1,
         {"{F}/in.tdx", "{F}/b.tdx"},
         {"File Read Error with \"{F}/nope.bin\": No such file or directory."}},
        {"xor into a folder with an older output",
         {"xor", "{F}/b.txt", "{F}/in.txt", "-k", "{F}/key.bin", "-o", "{F}/out",
          "--allow-key-reuse"},
         4,
         {"{F}/out/XOR in.txt"},
         {"Output File name already exists. \"{F}/out/XOR b.txt\" (refused; --force replaces "
          "it)"}},
        {"one fresh key for two different files: the first sealed, the second refused",
         {"seal", "{F}/in.txt", "{F}/b.txt", "-k", "{F}/fresh.key"},
         2,
         {"{F}/in.tdx"},
         {"{REUSE}"}},
        {"several inputs to standard output",
         {"xor", "{F}/in.txt", "{F}/b.txt", "-k", "{F}/key.bin", "-o", "-"},
         5,
         {},
         {"tandrix-cli xor: -o - takes one input (see tandrix-cli xor --help)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Outputs of the row before are removed, so that no run is refused for them and the
        // existence check at the end can only find files this run made.
        for (const char* name : {"XOR in.txt", "XOR b.txt", "in.tdx", "b.tdx", "out/XOR in.txt"})
            std::filesystem::remove(Path("f/") + name);
        const ProgramRun run = Cli(Filled(c.args));
        EXPECT_EQ(run.status, c.status) << run.err;
        std::vector<std::string> out;
        for (const std::string& line : c.out) out.push_back(Fill(line, Path("f")));
        EXPECT_EQ(Lines(run.out), out);
        std::vector<std::string> err;
        // The refusal's text comes from the program's own KeyReuseQuestion, given the present time
        // because the key's first use happened moments earlier in the same run.
        for (const std::string& line : c.err)
            err.push_back(line == "{REUSE}" ? KeyReuseQuestion(std::time(nullptr))
                                            : Fill(line, Path("f")));
        EXPECT_EQ(Lines(run.err), err);
        // Each path printed on stdout must be a real file. The row for standard output prints
        // none, so nothing is checked there.
        for (const std::string& line : out) EXPECT_TRUE(Exists(line)) << line;
    }
}

}  // namespace
}  // namespace tandrix::test
