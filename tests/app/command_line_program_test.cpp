// The command line seen from outside, for names and keys that come from someone else: the
// built program started with crafted arguments, the files it leaves, its status and stderr.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/job.h"
#include "engine/key_stream.h"
#include "engine/key_stream_reference.h"
#include "support/files.h"
#include "support/program_runner.h"

namespace tandrix {
namespace {

using reference::XorWithString;

namespace fs = std::filesystem;
using test::ProgramRun;
using test::ReadBytes;
using test::RunProgram;
using test::Snapshot;
using test::SnapshotDifferences;
using test::TakeSnapshot;
using test::TempFolder;
using test::WriteBytes;

const std::string kPlain = "The plain bytes of a.txt, long enough to show the key.\n";

class CommandLineProgramTest : public test::ProcessStateTest {
  protected:
    void SetUp() override {
        for (const char* sub : {"cwd", "data", "home", "files", "stick"})
            fs::create_directories(Path(sub));
    }

    std::string Path(const std::string& sub) const { return tmp_.path() + "/" + sub; }
    std::string Files() const { return Path("files"); }

    ProgramRun Run(const std::vector<std::string>& args,
                   const std::string& program = TANDRIX_EXE) const {
        return RunProgram(program, args,
                          {{"XDG_DATA_HOME", Path("data")},
                           {"HOME", Path("home")},
                           {"XDG_CONFIG_HOME", Path("home/.config")},
                           {"TANDRIX_DRIVES", "E=" + Path("stick") + ":removable;C=/:fixed"}},
                          Path("cwd"));
    }

    TempFolder tmp_{"cli"};
};

// Folder names a file manager may hand over inside one argument; each is one argument and
// nothing in it is split off or applied as an option.
TEST_F(CommandLineProgramTest, EachArgvElementIsOneArgument) {
    const std::string victim = Path("victim");
    const std::string planted = Path("planted");
    fs::create_directories(victim);
    fs::create_directories(planted);
    WriteBytes(victim + "/v.txt", "someone else's file");
    const std::string names[] = {
        "one\"quote",
        "\"two quotes\"",
        "odd\"count\"of\"quotes",
        "A\" /i=" + victim + "/v.txt /o=" + planted + " /s=k \"B",
        "A /i=" + victim + "/v.txt /s=k",
        "tab\there",
        "  blanks  ",
        "byte\xFE"
        "254",
        "\" \"",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        fs::remove_all(Files());
        const std::string folder = Files() + "/" + name;
        WriteBytes(folder + "/a.txt", kPlain);
        WriteBytes(folder + "/a.tdx", "TNDX1300 a container the file manager opens");
        const Snapshot before = TakeSnapshot(tmp_.path());

        // As a bare argument, the way a file manager passes a container: no batch run, and
        // without a display nothing at all is written.
        const ProgramRun bare = Run({folder + "/a.tdx"});
        EXPECT_EQ(bare.status, 5);
        EXPECT_NE(bare.err.find("window"), std::string::npos) << bare.err;
        EXPECT_EQ(SnapshotDifferences(before, TakeSnapshot(tmp_.path())), "");

        // As the input of a batch run: exactly its own output, beside it, with the key given.
        const ProgramRun batch = Run({"/i=" + folder + "/a.txt", "/s=k"});
        EXPECT_EQ(batch.status, 0) << batch.err;
        Snapshot expected = before;
        expected[fs::relative(folder + "/XOR a.txt", tmp_.path()).string()] =
            XorWithString(kPlain, "k");
        EXPECT_EQ(SnapshotDifferences(expected, TakeSnapshot(tmp_.path())), "");
        EXPECT_EQ(ReadBytes(folder + "/XOR a.txt"), XorWithString(kPlain, "k"));
    }
}

// The key string given is the key used, wherever it stands; an empty one is the built-in
// key, so that files made with it still open.
TEST_F(CommandLineProgramTest, TheGivenKeyStringIsTheKeyUsed) {
    const std::string input = Files() + "/a.txt";
    WriteBytes(input, kPlain);
    // A file in the current folder named like the key string is not taken as a key file.
    WriteBytes(Path("cwd/secret"), "not the key");
    struct Case {
        std::vector<std::string> args;
        std::string key;
    };
    const std::string i = "/i=" + input;
    const Case cases[] = {
        {{"/s=secret", i}, "secret"},
        {{i, "/s=secret"}, "secret"},
        {{"/s=pass word", i}, "pass word"},
        {{"/s=", i}, ""},
        {{i, "/s="}, ""},
        {{"/f=" + Files() + "/missing.key", "/s=secret", i}, "secret"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const ProgramRun run = Run(c.args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const std::string output = ReadBytes(Files() + "/XOR a.txt");
        EXPECT_EQ(output, XorWithString(kPlain, c.key));
        // The same key gives the file back.
        const ProgramRun back = Run({"/i=" + Files() + "/XOR a.txt", "/s=" + c.key});
        EXPECT_EQ(back.status, 0) << back.err;
        EXPECT_EQ(ReadBytes(Files() + "/XOR XOR a.txt"), kPlain);
        fs::remove(Files() + "/XOR a.txt");
        fs::remove(Files() + "/XOR XOR a.txt");
    }
}

// A drive path is resolved once, with either separator; the names joined to it stay names.
TEST_F(CommandLineProgramTest, DrivePathsAreResolvedOnceAndNamesStayNames) {
    const std::string stick = Path("stick");
    WriteBytes(stick + "/x/a.txt", kPlain);
    const std::string escaped = "..\\..\\escaped.txt";
    WriteBytes(stick + "/x/" + escaped, kPlain);
    fs::create_directories(stick + "/a/b");
    struct Case {
        std::vector<std::string> args;
        std::string output;  // inside the stick
    };
    const Case cases[] = {
        {{"/i=E:\\x\\a.txt", "/s=k"}, "x/XOR a.txt"},
        {{"/i=E:/x/a.txt", "/s=k"}, "x/XOR a.txt"},
        {{"/i=e:\\x/a.txt", "/s=k"}, "x/XOR a.txt"},
        {{"/i=E:\\x\\a.txt", "/o=E:\\a\\b", "/s=k"}, "a/b/XOR a.txt"},
        {{"/i=" + stick + "/x/" + escaped, "/o=E:\\a\\b", "/s=k"}, "a/b/XOR " + escaped},
        {{"/i=" + stick + "/x/" + escaped, "/o=E:/a/b/", "/s=k"}, "a/b/XOR " + escaped},
        {{"/i=" + stick + "/x/" + escaped, "/s=k"}, "x/XOR " + escaped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const Snapshot before = TakeSnapshot(tmp_.path());
        const ProgramRun run = Run(c.args);
        EXPECT_EQ(run.status, 0) << run.err;
        Snapshot expected = before;
        expected["stick/" + c.output] = XorWithString(kPlain, "k");
        EXPECT_EQ(SnapshotDifferences(expected, TakeSnapshot(tmp_.path())), "");
        fs::remove(stick + "/" + c.output);
    }
}

// A run that cannot be done as asked is refused with its status and says why on stderr;
// nothing is written.
TEST_F(CommandLineProgramTest, RefusedRunsSayWhyAndWriteNothing) {
    WriteBytes(Files() + "/a.txt", kPlain);
    WriteBytes(Files() + "/empty.txt", "");
    // Sparse: four GiB on the file system's books, nothing on its blocks. In a folder of its
    // own, which is listed rather than read.
    const TempFolder big("cli-big");
    const std::string huge = big.path() + "/huge.txt";
    std::ofstream(huge).close();
    fs::resize_file(huge, std::uintmax_t{4} << 30);
    fs::create_directories(Files() + "/folder.txt");
    // Relative paths whose absolute form is too long for their fields.
    const std::string deep(590, 'd');
    fs::create_directories(Path("cwd/" + deep.substr(0, 200)));
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const std::string i = "/i=" + Files() + "/a.txt";
    const std::string cwd = Path("cwd");
    const std::string tooLong = " The path is longer than 599 characters.\n";
    const Case cases[] = {
        {"empty input",
         {"/i=" + Files() + "/empty.txt", "/s=k"},
         1,
         "File Read Error with \"" + Files() + "/empty.txt\". The file is empty.\n"},
        {"input of 4 GiB",
         {"/i=" + huge, "/s=k"},
         1,
         "File Read Error with \"" + huge +
             "\". The file is 4 GB or larger, which is too large to EnCrypt.\n"},
        {"input that is a folder",
         {"/i=" + Files() + "/folder.txt", "/s=k"},
         1,
         "File Read Error with \"" + Files() + "/folder.txt\"\n"},
        {"missing key file after a key string",
         {i, "/s=pw", "/f=" + Files() + "/missing.key"},
         2,
         "Key File Error with \"" + Files() + "/missing.key\". The key file cannot be opened.\n"},
        {"empty key file",
         {i, "/f=" + Files() + "/empty.txt"},
         2,
         "Key File Error with \"" + Files() + "/empty.txt\". The key file is empty.\n"},
        {"key file of 4 GiB",
         {i, "/f=" + huge},
         2,
         "Key File Error with \"" + huge +
             "\". The key file is 4 GB or larger, which is too large to use as a key.\n"},
        {"key file that is a device",
         {i, "/f=/dev/zero"},
         2,
         "Key File Error with \"/dev/zero\". The key file cannot be opened.\n"},
        {"relative input too long",
         {"/i=" + deep, "/s=k"},
         1,
         "File Path Error with \"" + cwd + "/" + deep + "\"." + tooLong},
        {"relative output folder too long",
         {i, "/o=" + deep, "/s=k"},
         4,
         "File Path Error with \"" + cwd + "/" + deep + "\"." + tooLong},
        {"relative key file too long",
         {i, "/f=" + deep},
         2,
         "File Path Error with \"" + cwd + "/" + deep + "\"." + tooLong + "Key File Error with \"" +
             cwd + "/" + deep + "\". The key file cannot be opened.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Snapshot before = TakeSnapshot(tmp_.path());
        const ProgramRun run = Run(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(SnapshotDifferences(before, TakeSnapshot(tmp_.path())), "");
        EXPECT_EQ(std::distance(fs::directory_iterator(big.path()), fs::directory_iterator()), 1);
    }
}

// A name made to order (one that clears the screen, one that turns the rest of the line
// around) reaches stderr escaped, in the batch run's own line and in a notice written there
// alike; the run's status is as for any other name.
TEST_F(CommandLineProgramTest, StderrShowsNamesWithTheirControlsEscaped) {
    const std::string name =
        "a\x1b[2J\xe2\x80\xae"
        "b.txt";
    const std::string shown = "a\\x1b[2J\\u202eb.txt";
    const std::string input = Files() + "/" + name;
    WriteBytes(input, kPlain);
    WriteBytes(Files() + "/empty " + name, "");
    WriteBytes(Path("blocked"), "a file where the output folder would be");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string line;
    };
    const Case cases[] = {
        {"an output that cannot be written",
         {"/i=" + input, "/o=" + Path("blocked"), "/s=k"},
         4,
         "File Write Error with \"XOR " + shown + "\""},
        {"an empty input",
         {"/i=" + Files() + "/empty " + name, "/s=k"},
         1,
         "File Read Error with \"" + Files() + "/empty " + shown + "\". The file is empty."},
        {"an input that cannot be opened",
         {"/i=" + Files() + "/gone " + name, "/s=k"},
         1,
         "File Read Error with \"" + Files() + "/gone " + shown + "\""},
        {"a key file that cannot be opened",
         {"/i=" + input, "/f=" + Files() + "/gone " + name},
         2,
         "Key File Error with \"" + Files() + "/gone " + shown +
             "\". The key file cannot be opened."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramRun run = Run(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.line + "\n");
        EXPECT_EQ(run.err.find('\x1b'), std::string::npos);
        EXPECT_EQ(run.err.find("\xe2\x80\xae"), std::string::npos);
    }
}

// --help prints the usage and every row of the documented table of exit statuses.
TEST_F(CommandLineProgramTest, HelpPrintsTheTableOfExitStatuses) {
    const ProgramRun run = Run({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("Usage:"), std::string::npos);
    std::ifstream table(std::string(TANDRIX_FIXTURES) + "/../../docs/exit-status.md");
    ASSERT_TRUE(table.good());
    int rows = 0;
    for (std::string line; std::getline(table, line);) {
        // Rows such as "| 0 | success |".
        if (line.size() < 6 || line[0] != '|' || line[2] < '0' || line[2] > '9')
            continue;
        const std::string status = line.substr(2, 1);
        const std::size_t start = line.find('|', 3) + 2;
        const std::string meaning = line.substr(start, line.rfind('|') - 1 - start);
        EXPECT_NE(run.out.find("  " + status + "  " + meaning + "\n"), std::string::npos)
            << meaning;
        ++rows;
    }
    EXPECT_EQ(rows, 6);
    // Only as the one argument, written exactly so; otherwise an ordinary argument, and a run
    // that is no batch run ends without a display with 5 and nothing on stdout.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
    };
    const Case cases[] = {
        {{"-h"}, 0, run.out},     {{"--version"}, 0, "Tandrix 1.4\n"},
        {{"--help", "x"}, 5, ""}, {{"--version", "x"}, 5, ""},
        {{"x", "--help"}, 5, ""}, {{"--HELP"}, 5, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args.back() : ""));
        const ProgramRun other = Run(c.args);
        EXPECT_EQ(other.status, c.status);
        EXPECT_EQ(other.out, c.out);
    }
}

// The program's own folder is the running file's, never a file of the program's name found
// in the current folder: a renamed copy started beside a stranger named "tandrix".
TEST_F(CommandLineProgramTest, TheProgramIsTheRunningFile) {
    const std::string folder = Path("renamed");
    fs::create_directories(folder);
    fs::copy_file(TANDRIX_EXE, folder + "/encrypter");
    WriteBytes(Path("cwd/tandrix"), "#!/bin/sh\necho stranger\n");
    fs::permissions(Path("cwd/tandrix"), fs::perms::owner_all);
    struct Case {
        const char* what;
        bool markerBesideProgram;
        bool markerBesideStranger;
        bool moved;
    };
    const Case cases[] = {
        {"marker beside the running program", true, false, true},
        {"marker beside the stranger only", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Path("data/Orvantek"));
        fs::remove(folder + "/DefSet.txt");
        fs::remove(Path("cwd/DefSet.txt"));
        if (c.markerBesideProgram)
            WriteBytes(folder + "/DefSet.txt", "");
        if (c.markerBesideStranger)
            WriteBytes(Path("cwd/DefSet.txt"), "");
        // No arguments: start-up ends at the window, which cannot open.
        Run({}, folder + "/encrypter");
        EXPECT_EQ(fs::is_directory(Path("data/Orvantek/Tandrix")), c.moved);
    }
}

}  // namespace
}  // namespace tandrix
