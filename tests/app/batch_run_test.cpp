// The batch run seen from outside: the built program started with a command line, the files
// it leaves, its exit status and what it writes on stderr.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/program_runner.h"
#include "ui/app_state.h"

namespace tandrix {
namespace {

using test::ProgramRun;
using test::ReadBytes;
using test::RunProgram;
using test::TempFolder;
using test::WriteBytes;

// A linear congruential generator modulo 2^32, so the same count and seed give the same bytes in
// each run. The top byte is taken because the low bits of such a generator repeat after short
// periods. With seed 7 the first step gives 7 * 1664525 + 1013904223 = 1025555898, whose top byte
// is 61.
std::string PseudoRandomBytes(std::size_t count, std::uint32_t seed) {
    std::string bytes(count, '\0');
    for (char& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<char>(seed >> 24);
    }
    return bytes;
}

// The key each successful case must have used, told apart by the output it gives.
enum class Key { Horse, Default, CwdName, File };

// Starts the built program as a process of its own in a temporary tree. A test sees only what such
// a run leaves: files, exit status, stdout and stderr.
class BatchRunTest : public test::ProcessStateTest {
  protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        // "My Files" has a space in its name, so the input and output paths of nearly all runs
        // carry one.
        for (const char* sub : {"My Files", "out", "keys", "cwd", "data", "home"}) {
            fs::create_directories(Path(sub));
        }
        // Kept in memory too, for comparison with what a second run restores. The key file below
        // is longer than both inputs: 6000 bytes against 5000 and 300.
        input_ = PseudoRandomBytes(5000, 7);
        WriteBytes(Input(), input_);
        WriteBytes(Path("My Files/b.txt"), PseudoRandomBytes(300, 8));
        WriteBytes(KeyFile(), PseudoRandomBytes(6000, 9));
        // A file in the current folder named like a key string.
        WriteBytes(Path("cwd/kname"), "not read as key bytes");
    }

    std::string Path(const std::string& sub) const { return tmp_.path() + "/" + sub; }
    std::string Dir() const { return Path("My Files"); }
    std::string Input() const { return Dir() + "/a.txt"; }
    // Where the output goes when no output folder applies: beside the input, with "XOR " before
    // its name.
    std::string Output() const { return Dir() + "/XOR a.txt"; }
    std::string KeyFile() const { return Path("keys/k.bin"); }

    // The home and data folders point into the temporary tree, so tests can check what a run
    // leaves there. The current folder is cwd, from which relative arguments count.
    ProgramRun Run(const std::vector<std::string>& args) const {
        return RunProgram(TANDRIX_EXE, args,
                          {{"XDG_DATA_HOME", Path("data")},
                           {"HOME", Path("home")},
                           {"XDG_CONFIG_HOME", Path("home/.config")},
                           {"TANDRIX_DRIVES", "C=/:fixed"}},
                          Path("cwd"));
    }

    // Runs a plain successful batch job and answers its output, removed afterwards.
    std::string OutputOf(const std::vector<std::string>& args) {
        // The arguments must name Input() and no other output folder, because the result is read
        // from Output(). The status is checked with EXPECT, as ASSERT cannot be used in a function
        // that returns a value.
        const ProgramRun run = Run(args);
        EXPECT_EQ(run.status, 0) << run.err;
        std::string bytes = ReadBytes(Output());
        std::filesystem::remove(Output());
        return bytes;
    }

    // Makes one output per key from the same input. A later case is then compared with these bytes
    // to tell which key the program really used.
    std::map<Key, std::string> References() {
        std::map<Key, std::string> refs;
        refs[Key::Horse] = OutputOf({"/i=" + Input(), "/s=correct-horse"});
        // Given here in full; the case with an empty key string must produce the same bytes.
        refs[Key::Default] = OutputOf({"/i=" + Input(), "/s=BrightLanternOx"});
        // A file of this name lies in the current folder, yet the text itself is to be the key.
        refs[Key::CwdName] = OutputOf({"/i=" + Input(), "/s=kname"});
        refs[Key::File] = OutputOf({"/i=" + Input(), "/f=" + KeyFile()});
        return refs;
    }

    // Every file whose name starts with "XOR " anywhere in the temporary folder.
    std::vector<std::string> XorFiles() const {
        // Searches the whole tree, so an output that landed in an unexpected folder is found as
        // well.
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(tmp_.path())) {
            if (entry.path().filename().string().starts_with("XOR ")) {
                found.push_back(entry.path().string());
            }
        }
        return found;
    }

    TempFolder tmp_{"core"};
    std::string input_;
};

TEST_F(BatchRunTest, WritesTheOutputBesideTheInputAndARunAgainRestoresIt) {
    // Uses a key string; the round trip with a key file has its own test below.
    const ProgramRun run = Run({"/i=" + Input(), "/s=correct-horse"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "");
    // No desktop association or other per-user file is written by a batch run.
    EXPECT_TRUE(std::filesystem::is_empty(Path("data")));
    EXPECT_TRUE(std::filesystem::is_empty(Path("home")));
    const std::string output = ReadBytes(Output());
    ASSERT_EQ(output.size(), input_.size());
    // Without this, a program that merely copied its input would pass both halves of the test.
    EXPECT_NE(output, input_);

    // The same key applied to the output gives the input back. The prefix is added again, not
    // taken off, hence "XOR XOR a.txt".
    const ProgramRun back = Run({"/i=" + Output(), "/s=correct-horse"});
    EXPECT_EQ(back.status, 0);
    EXPECT_EQ(back.err, "");
    EXPECT_EQ(ReadBytes(Dir() + "/XOR XOR a.txt"), input_);
}

// The window toolkit is a module loaded with the first window; a batch run never maps it.
TEST_F(BatchRunTest, NeverLoadsTheWindowToolkit) {
    // LD_DEBUG=libs makes the dynamic loader write each library it handles to stderr. This test
    // therefore searches stderr instead of expecting it empty, and calls RunProgram itself to set
    // the variable.
    const ProgramRun run =
        RunProgram(TANDRIX_EXE, {"/i=" + Input(), "/s=correct-horse"},
                   {{"LD_DEBUG", "libs"}, {"HOME", Path("home")}, {"XDG_DATA_HOME", Path("data")}},
                   Path("cwd"));
    EXPECT_EQ(run.status, 0);
    // Guards the two checks below: with no trace at all they would pass without showing anything.
    EXPECT_NE(run.err.find("calling init"), std::string::npos) << "no loader trace to look at";
    EXPECT_EQ(run.err.find("libQt6"), std::string::npos);
    EXPECT_EQ(run.err.find("tandrix-qt"), std::string::npos);
}

// The fault switch and the other test hooks are linked into test builds only: the program,
// which exports its whole platform layer by name, names none of them.
TEST_F(BatchRunTest, TheProgramCarriesNoTestHooks) {
    // The executable is searched as plain bytes for symbol names.
    const std::string program = ReadBytes(TANDRIX_EXE);
    // A name that has to be there. If symbols were stripped or named differently, the absences
    // checked below would prove nothing, so the test stops here.
    ASSERT_NE(program.find("_ZN8platform6faults10ShouldFail"), std::string::npos)
        << "the program's symbol names are not where this test looks";
    // The mangled names stop before the parameter part, so a changed signature is still found. The
    // entries without "_ZN" are bare name fragments and match in whichever namespace they stand.
    for (const char* name :
         {"_ZN8platform6faults7FailNth", "_ZN8platform6faults5Reset", "SetModuleFileNameForTesting",
          "SetRoleWaitHookForTesting", "SetStartupThreadHoldForTesting", "ReleaseJobHoldsForTest",
          "_ZN8platform6faults19FailWriteAfterBytes", "_ZN8platform6faults5Calls",
          "_ZN8platform13crypto_faults11FailAcquire", "_ZN8platform13crypto_faults13FailGenRandom",
          "_ZN8platform13crypto_faults16ForgetContainers", "_ZN8platform14ResetTestHooks",
          "_ZN8platform23SetRegistryRootWritable", "_ZN8platform13ResetRegistry",
          "_ZN7tandrix13ResetAppState"}) {
        EXPECT_EQ(program.find(name), std::string::npos) << name;
    }
}

TEST_F(BatchRunTest, AKeyFileRunAgainRestoresTheInput) {
    ASSERT_EQ(Run({"/i=" + Input(), "/f=" + KeyFile()}).status, 0);
    // The key file is the same and the input is now the first output, so the second run must undo
    // the first.
    const ProgramRun back = Run({"/i=" + Output(), "/f=" + KeyFile()});
    EXPECT_EQ(back.status, 0);
    EXPECT_EQ(back.err, "");
    EXPECT_EQ(ReadBytes(Dir() + "/XOR XOR a.txt"), input_);
}

// The batch run cannot ask and its caller expects the job: a key file that already sealed
// another file is warned about on stderr, and the job runs.
TEST_F(BatchRunTest, AKeyFileThatSealedAnotherFileIsWarnedAboutAndStillUsed) {
    ASSERT_EQ(Run({"/i=" + Input(), "/f=" + KeyFile()}).status, 0);
    // A different input with the key file that the run before used: this is what brings the
    // warning.
    const ProgramRun other = Run({"/i=" + Dir() + "/b.txt", "/f=" + KeyFile()});
    EXPECT_EQ(other.status, 0);
    // Searching backwards from position 0 can match only at the start, so this tests a prefix.
    // What follows "on " is left open.
    EXPECT_EQ(other.err.rfind("This key already sealed another file on ", 0), 0u) << other.err;
    // One line break means one warning and no further report.
    EXPECT_EQ(std::count(other.err.begin(), other.err.end(), '\n'), 1);
    // All 300 bytes of b.txt were processed in spite of the warning.
    EXPECT_EQ(ReadBytes(Dir() + "/XOR b.txt").size(), 300u);
    // Both are known now: each passes again without a word.
    EXPECT_EQ(Run({"/i=" + Dir() + "/b.txt", "/f=" + KeyFile(), "/o=" + Path("out")}).err, "");
    // Each run is a new process, so what is known about the key and its files has to outlast the
    // run that learned it.
    EXPECT_EQ(Run({"/i=" + Input(), "/f=" + KeyFile(), "/o=" + Path("out")}).err, "");
}

// Paths typed relative to the folder the program runs in: the output still goes beside the
// input, and a relative output folder or key file is found from that folder too.
TEST_F(BatchRunTest, RelativePathsAreTakenFromTheCurrentFolder) {
    // Made before the cases, since each reference run writes and removes Output() itself.
    const std::map<Key, std::string> refs = References();
    // The copy has the same bytes as Input(), so one set of references serves whichever of the two
    // a row names.
    std::filesystem::copy_file(Input(), Path("cwd/a.txt"));
    struct Case {
        std::vector<std::string> args;
        std::string output;
        Key key;
    };
    // Relative names start from cwd: "../My Files/a.txt" is Input() and gives Output(), while
    // "a.txt" is the copy and gives "cwd/XOR a.txt" unless /o=../out sends it to out.
    const Case cases[] = {
        {{"/i=../My Files/a.txt", "/s=correct-horse"}, Output(), Key::Horse},
        {{"/i=a.txt", "/s=correct-horse"}, Path("cwd/XOR a.txt"), Key::Horse},
        {{"/i=a.txt", "/o=../out", "/s=correct-horse"}, Path("out/XOR a.txt"), Key::Horse},
        {{"/i=a.txt", "/f=../keys/k.bin"}, Path("cwd/XOR a.txt"), Key::File},
    };
    for (const Case& c : cases) {
        const ProgramRun run = Run(c.args);
        EXPECT_EQ(run.status, 0) << c.args[0] << " " << run.err;
        EXPECT_EQ(ReadBytes(c.output), refs.at(c.key)) << c.args[0];
        // Two rows write "cwd/XOR a.txt"; a file left over from the first could pass for the
        // result of the other.
        std::filesystem::remove(c.output);
    }
}

TEST_F(BatchRunTest, OptionsTakeEffectInTheirOrder) {
    const std::map<Key, std::string> refs = References();
    // The four keys give four different outputs, none of them the input.
    for (const auto& [key, bytes] : refs) {
        ASSERT_EQ(bytes.size(), input_.size());
        EXPECT_NE(bytes, input_);
        // If two references were equal, a match with one would not say which key was used, and the
        // cases below would lose their meaning.
        for (const auto& [other, otherBytes] : refs) {
            if (other != key) {
                EXPECT_NE(bytes, otherBytes);
            }
        }
    }

    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string outputDir;
        Key key;
    };
    const std::string i = "/i=" + Input();
    const std::string out = Path("out");
    const std::string f = "/f=" + KeyFile();
    const std::string missing = "/f=" + Path("keys/missing.bin");
    // Later options act on what earlier ones set. With /o=out before /i the output still lands
    // beside the input, because the input puts the folder back to its own; with /o=out after /i it
    // lands in out. The last key option decides in the same way, so a missing key file does no
    // harm once a key string follows it. Of the upper-case forms here, /I counts while /O and /S
    // are passed over.
    const Case cases[] = {
        {"upper-case input option", {"/I=" + Input(), "/s=correct-horse"}, Dir(), Key::Horse},
        {"output folder before the input", {"/o=" + out, i, "/s=correct-horse"}, Dir(), Key::Horse},
        {"output folder after the input", {i, "/o=" + out, "/s=correct-horse"}, out, Key::Horse},
        {"output folder with its separator",
         {i, "/o=" + out + "/", "/s=correct-horse"},
         out,
         Key::Horse},
        {"upper-case output option is ignored",
         {i, "/O=" + out, "/s=correct-horse"},
         Dir(),
         Key::Horse},
        {"key string before the input, no such file", {"/s=correct-horse", i}, Dir(), Key::Horse},
        {"key string before the input names a file", {"/s=kname", i}, Dir(), Key::CwdName},
        {"empty key string", {i, "/s="}, Dir(), Key::Default},
        {"later key string replaces", {i, "/s=other", "/s=correct-horse"}, Dir(), Key::Horse},
        {"upper-case key string option is ignored",
         {i, "/s=correct-horse", "/S=other"},
         Dir(),
         Key::Horse},
        {"key file", {i, f}, Dir(), Key::File},
        {"key file before the input", {f, i}, Dir(), Key::File},
        {"key file after a key string", {i, "/s=correct-horse", f}, Dir(), Key::File},
        {"key string after a key file", {i, f, "/s=correct-horse"}, Dir(), Key::Horse},
        {"key string after a missing key file",
         {i, missing, "/s=correct-horse"},
         Dir(),
         Key::Horse},
        {"later input replaces",
         {"/i=" + Dir() + "/b.txt", i, "/s=correct-horse"},
         Dir(),
         Key::Horse},
        {"unknown arguments are ignored",
         {"hello", i, "/x=1", "/s=correct-horse"},
         Dir(),
         Key::Horse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramRun run = Run(c.args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, "");
        const std::string expected = c.outputDir + "/XOR a.txt";
        EXPECT_EQ(ReadBytes(expected), refs.at(c.key));
        const std::vector<std::string> written = XorFiles();
        // Exactly one output in the whole tree, so nothing went to a second folder. The assertion
        // also protects front() below from an empty list.
        ASSERT_EQ(written.size(), 1u) << (written.empty() ? "" : written.back());
        std::filesystem::remove(written.front());
    }
}

TEST_F(BatchRunTest, WithoutAnInputAndAKeyNoJobRunsAndNoWindowOpens) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
    };
    const std::string i = "/i=" + Input();
    // Each row lacks a usable input or a usable key. /S and /F are not taken as keys, which leaves
    // the input alone. An empty argument is not simply skipped like an unknown one: if it were,
    // both of those rows would have an input and a key and would run. In the last row the key is
    // there, so only the overlong input stands in the way.
    const Case cases[] = {
        {"nothing", {}},
        {"input alone", {i}},
        {"key string alone", {"/s=correct-horse"}},
        {"key file alone", {"/f=" + KeyFile()}},
        {"upper-case key string option", {i, "/S=correct-horse"}},
        {"upper-case key file option", {i, "/F=" + KeyFile()}},
        {"empty first argument", {"", i, "/s=correct-horse"}},
        {"empty argument between", {i, "", "/s=correct-horse"}},
        {"bare path first, as a file manager passes it", {Input()}},
        {"argument too long for a path", {"/i=" + Dir() + "/" + std::string(700, 'n'), "/s=k"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramRun run = Run(c.args);
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.status, -1);  // it ended by itself
        // Looks for the one word only, so the wording of the message may change.
        EXPECT_NE(run.err.find("window"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(XorFiles().empty());
    }
}

TEST_F(BatchRunTest, AFailedJobEndsWithItsResultAndItsReportOnStderr) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const std::string i = "/i=" + Input();
    // The status tells the kind of failure: 1 for reading the input, 2 for the key file, 4 for
    // writing. A missing key file named last fails the job even after a good key, with no return
    // to the earlier one. "/i=" with nothing after it still counts as an input, so the job starts
    // and fails with 1 instead of ending like the rows of the test before.
    const Case cases[] = {
        {"output folder that cannot be created",
         {i, "/o=" + Path("out/missing/deeper"), "/s=correct-horse"},
         4,
         "File Write Error with \"XOR a.txt\"\n"},
        {"key file gone after a key file",
         {i, "/f=" + KeyFile(), "/f=" + Path("keys/missing.bin")},
         2,
         "Key File Error with \"" + Path("keys/missing.bin") +
             "\". The key file cannot be opened.\n"},
        {"missing key file after a key string",
         {i, "/s=correct-horse", "/f=" + Path("keys/missing.bin")},
         2,
         "Key File Error with \"" + Path("keys/missing.bin") +
             "\". The key file cannot be opened.\n"},
        {"missing key file alone",
         {i, "/f=" + Path("keys/missing.bin")},
         2,
         "Key File Error with \"" + Path("keys/missing.bin") +
             "\". The key file cannot be opened.\n"},
        {"input that does not exist",
         {"/i=" + Dir() + "/none.txt", "/s=correct-horse"},
         1,
         "File Read Error with \"" + Dir() + "/none.txt\"\n"},
        {"input option with nothing after it",
         {"/i=", "/s=correct-horse"},
         1,
         "File Read Error with \"\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramRun run = Run(c.args);
        EXPECT_EQ(run.status, c.status);
        // Compared whole, so an extra line or a missing line break fails too.
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
        // A failed job may not leave an output anywhere in the tree, not even a partial one.
        EXPECT_TRUE(XorFiles().empty());
    }
}

}  // namespace
}  // namespace tandrix
