// Key material of a running program out of other hands: a crash of a program that holds a
// key leaves no core file, and the entries of /proc/PID that show its memory are root's, so
// that another program of the same user cannot read them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "pseudo_terminal.h"
#include "support/core_files.h"
#include "support/waiting.h"

namespace tandrix::test {
namespace {

namespace fs = std::filesystem;

const std::string kKey = "orchid-lantern-4f2a-ferry";

class CliSecretsTest : public CliTest {
  public:
    void SetUp() override {
        CliTest::SetUp();
        fs::create_directories(Path("f"));
        WriteBytes(Path("f/in.txt"), Varied(1 << 20));
        WriteBytes(Path("keyinput"), kKey + "\n");
    }

    // The program started in folder, with the job hold and stdin from inputFile.
    BackgroundProgram StartHeld(const std::string& program, const std::vector<std::string>& args,
                                const std::string& folder,
                                const std::string& inputFile = "") const {
        std::vector<EnvChange> env = Environment();
        env.push_back({"TANDRIX_TEST_JOB_HOLD", Path("held")});
        // A sanitizer build would catch the crash and exit instead of dying of it.
        const char* sanitizer = std::getenv("ASAN_OPTIONS");
        env.push_back({"ASAN_OPTIONS",
                       std::string(sanitizer != nullptr ? sanitizer : "") + ":handle_segv=0"});
        BackgroundOptions options;
        options.folder = folder;
        options.inputFile = inputFile;
        options.outputFile = Path("output");
        return StartBackground(program, args, env, options);
    }
};

// A program that crashes while it holds the key leaves no core file, in every mode that reads
// a key; a plain program crashing there does, so the folder and the limit would take one.
TEST_F(CliSecretsTest, ACrashWithTheKeyInMemoryLeavesNoCoreFile) {
    const CoreFileLimit limit;
    if (const std::optional<std::string> reason = CoreFilesNotWritten(Path("control")))
        GTEST_SKIP() << *reason;

    struct Case {
        const char* name;
        std::string program;
        std::vector<std::string> args;
        std::string input;
        std::string folder;  // the current folder, where a core file would go
    };
    const std::vector<Case> cases = {
        {"tandrix-cli, key string from standard input",
         TANDRIX_CLI_EXE,
         {"xor", Path("f/in.txt"), "--key-string-stdin", "-o", Path("out-cli")},
         Path("keyinput"),
         Path("dumps-cli")},
        {"batch run, key string",
         TANDRIX_EXE,
         {"/i=" + Path("f/in.txt"), "/s=" + kKey},
         "",
         Path("dumps-batch")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string& folder = c.folder;
        fs::create_directories(folder);
        fs::remove(Path("held"));
        BackgroundProgram program = StartHeld(c.program, c.args, folder, c.input);
        // The hold comes once the job has written its first bytes: the key is in use.
        ASSERT_TRUE(WaitFor([&] { return Exists(Path("held")) || !program.Running(); },
                            std::chrono::seconds(60)));
        ASSERT_TRUE(program.Running()) << program.Output();
        ASSERT_EQ(kill(program.pid(), SIGSEGV), 0);
        ASSERT_EQ(program.WaitForExit(std::chrono::seconds(60)), std::optional<int>(-1));
        EXPECT_EQ(program.signal(), SIGSEGV);
        for (const std::string& core : CoreFiles(folder))
            ADD_FAILURE() << DescribeCoreFile(core, kKey);
    }
}

// A program of another account that reads or holds a key has /proc entries only root may look
// into (the kernel leaves the folder /proc/PID itself to the account, for ps); a plain program
// of that account has them as its own.
TEST_F(CliSecretsTest, AProgramWithAKeyHasRootsProcEntries) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to run the program as another account";
    // The other account reads the input and writes beside it.
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    ASSERT_EQ(chmod(Path("f").c_str(), 0777), 0);
    ASSERT_EQ(chmod(Path("f/in.txt").c_str(), 0644), 0);
    const std::vector<std::string> asNobody = {"--reuid=nobody", "--regid=nogroup",
                                               "--clear-groups"};
    // The owners of the entries that show a program's memory, environment and files.
    auto owners = [](pid_t pid) {
        std::vector<uid_t> found;
        for (const char* entry : {"mem", "maps", "environ", "fd"}) {
            struct stat info {};
            const std::string path = "/proc/" + std::to_string(pid) + "/" + entry;
            found.push_back(stat(path.c_str(), &info) == 0 ? info.st_uid : static_cast<uid_t>(-1));
        }
        return found;
    };

    std::vector<std::string> plain = asNobody;
    plain.insert(plain.end(), {"sleep", "600"});
    BackgroundProgram sleeper = StartBackground("setpriv", plain, {});
    const std::string comm = "/proc/" + std::to_string(sleeper.pid()) + "/comm";
    ASSERT_TRUE(WaitFor([&] { return ReadBytes(comm) == "sleep\n"; }, std::chrono::seconds(60)));
    const std::vector<uid_t> plainOwners = owners(sleeper.pid());
    for (const uid_t uid : plainOwners) ASSERT_NE(uid, 0u);

    const Terminal terminal;
    ASSERT_TRUE(terminal.Open());
    struct Case {
        const char* name;
        std::vector<std::string> command;
        std::string input;
        std::function<bool()> holdsKey;
    };
    const std::string held = Path("f/held");
    const std::vector<Case> cases = {
        {"tandrix-cli at its key prompt",
         {TANDRIX_CLI_EXE, "xor", Path("f/in.txt"), "--key-string-stdin"},
         terminal.path(),
         // The echo goes off once the program asks for the key.
         [&] { return !terminal.Echoing(); }},
        {"batch run holding its job",
         {TANDRIX_EXE, "/i=" + Path("f/in.txt"), "/s=" + kKey},
         "",
         [&] { return Exists(held); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> command = asNobody;
        command.insert(command.end(), c.command.begin(), c.command.end());
        std::vector<EnvChange> env = Environment();
        env.push_back({"TANDRIX_TEST_JOB_HOLD", held});
        BackgroundOptions options;
        options.inputFile = c.input;
        options.outputFile = Path("output");
        BackgroundProgram program = StartBackground("setpriv", command, env, options);
        ASSERT_TRUE(
            WaitFor([&] { return c.holdsKey() || !program.Running(); }, std::chrono::seconds(60)));
        ASSERT_TRUE(program.Running()) << program.Output();
        EXPECT_EQ(owners(program.pid()), std::vector<uid_t>(plainOwners.size(), 0u))
            << "a plain program of the account has them as " << plainOwners[0] << "'s";
    }
}

}  // namespace
}  // namespace tandrix::test
