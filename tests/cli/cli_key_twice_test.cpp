// A key string typed at a terminal for seal and xor is asked twice, since one typo would make
// a file nobody can open; open asks once, and a pipe is read once. The rule that one trailing
// line feed is dropped stays exactly as it was: files already sealed depend on it.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "engine/key_stream_reference.h"
#include "pseudo_terminal.h"
#include "support/waiting.h"

namespace tandrix::test {
namespace {

using reference::XorWithString;

class CliKeyTwiceTest : public CliTest {
  public:
    void SetUp() override {
        CliTest::SetUp();
        WriteBytes(Path("f/in.txt"), Varied(1000));
    }
    // How often prompt stands in what the program wrote.
    static std::size_t Count(const std::string& shown, const std::string& prompt) {
        std::size_t count = 0;
        for (std::size_t at = 0; (at = shown.find(prompt, at)) != std::string::npos; ++at) ++count;
        return count;
    }
    // Waits until the program has asked prompt times times with the echo off, or has ended.
    static bool Asked(BackgroundProgram& program, const Terminal& terminal,
                      const std::string& prompt, std::size_t times) {
        return WaitFor(
            [&] {
                return (Count(program.Output(), prompt) >= times && !terminal.Echoing()) ||
                       !program.Running();
            },
            std::chrono::seconds(60));
    }
    BackgroundProgram Start(const Terminal& terminal, const std::string& command) const {
        return StartCli({command, Path("f/in.txt"), "--key-string-stdin"}, Environment(),
                        terminal.path());
    }
    // The program once it was given first and asks "Again:".
    BackgroundProgram AtTheSecondPrompt(const Terminal& terminal, const std::string& command,
                                        const std::string& first) const {
        BackgroundProgram program = Start(terminal, command);
        EXPECT_TRUE(Asked(program, terminal, "Key string: ", 1));
        EXPECT_TRUE(terminal.Type(first));
        EXPECT_TRUE(Asked(program, terminal, "Again: ", 1)) << program.Output();
        return program;
    }
};

TEST_F(CliKeyTwiceTest, AKeyTypedTwiceMustMatch) {
    struct Case {
        const char* what;
        std::string first;
        std::string again;
        int status;
        std::string line;  // what the output (stderr and stdout) ends with
    };
    const Case cases[] = {
        {"the same", "horse battery\n", "horse battery\n", 0, Path("f/XOR in.txt") + "\n"},
        {"a typo", "horse battery\n", "horse batterz\n", 2,
         "The key strings typed differ; nothing was done.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(Path("f/XOR in.txt"));
        const Terminal terminal;
        ASSERT_TRUE(terminal.Open());
        BackgroundProgram program = AtTheSecondPrompt(terminal, "xor", c.first);
        ASSERT_TRUE(terminal.Type(c.again));
        EXPECT_EQ(program.WaitForExit(std::chrono::seconds(60)), std::optional<int>(c.status))
            << program.Output();
        const std::string err = program.Output();
        EXPECT_EQ(err.substr(err.size() - std::min(err.size(), c.line.size())), c.line);
        EXPECT_EQ(Exists(Path("f/XOR in.txt")), c.status == 0);
        if (c.status == 0) {
            EXPECT_EQ(ReadBytes(Path("f/XOR in.txt")),
                      XorWithString(ReadBytes(Path("f/in.txt")), "horse battery"));
        }
        EXPECT_TRUE(terminal.Echoing());
    }
}

// Ctrl+C at "Again:" ends the run as at the first prompt, the echo back; Ctrl+Z stops it,
// and after a continue it asks from "Key string:" again.
TEST_F(CliKeyTwiceTest, ASignalAtTheSecondPromptEndsOrStartsOver) {
    {
        const Terminal terminal;
        ASSERT_TRUE(terminal.Open());
        BackgroundProgram program = AtTheSecondPrompt(terminal, "seal", "first\n");
        ASSERT_EQ(kill(program.pid(), SIGINT), 0);
        EXPECT_EQ(program.WaitForExit(std::chrono::seconds(60)), std::optional<int>(-1));
        EXPECT_TRUE(terminal.Echoing());
        EXPECT_FALSE(Exists(Path("f/in.tdx")));
    }
    const Terminal terminal;
    ASSERT_TRUE(terminal.Open());
    BackgroundProgram program = AtTheSecondPrompt(terminal, "xor", "dropped\n");
    ASSERT_EQ(kill(program.pid(), SIGTSTP), 0);
    ASSERT_TRUE(WaitFor([&] { return terminal.Echoing() || !program.Running(); },
                        std::chrono::seconds(60)));
    ASSERT_EQ(kill(program.pid(), SIGCONT), 0);
    ASSERT_TRUE(Asked(program, terminal, "Key string: ", 2)) << program.Output();
    ASSERT_TRUE(terminal.Type("kept\n"));
    ASSERT_TRUE(Asked(program, terminal, "Again: ", 2)) << program.Output();
    ASSERT_TRUE(terminal.Type("kept\n"));
    EXPECT_EQ(program.WaitForExit(std::chrono::seconds(60)), std::optional<int>(0))
        << program.Output();
    EXPECT_EQ(ReadBytes(Path("f/XOR in.txt")), XorWithString(ReadBytes(Path("f/in.txt")), "kept"));
}

// open asks once: the container decides whether the key is right.
TEST_F(CliKeyTwiceTest, OpenAsksOnce) {
    ASSERT_EQ(CliWithInput({"seal", Path("f/in.txt"), "--key-string-stdin"}, "pass\n").status, 0);
    const Terminal terminal;
    ASSERT_TRUE(terminal.Open());
    BackgroundProgram program =
        StartCli({"open", Path("f/in.tdx"), "--key-string-stdin", "-o", Path("opened")},
                 Environment(), terminal.path());
    ASSERT_TRUE(Asked(program, terminal, "Key string: ", 1));
    ASSERT_TRUE(terminal.Type("pass\n"));
    EXPECT_EQ(program.WaitForExit(std::chrono::seconds(60)), std::optional<int>(0))
        << program.Output();
    EXPECT_EQ(Count(program.Output(), "Again: "), 0u);
    EXPECT_EQ(ReadBytes(Path("opened/in.txt")), ReadBytes(Path("f/in.txt")));
}

// From a pipe the key string is read once, its one trailing line feed dropped and nothing
// else: each of these is its own key, as it was before keys were typed twice.
TEST_F(CliKeyTwiceTest, EachTrailingCharacterButOneLineFeedIsKeyMaterial) {
    struct Case {
        std::string piped;
        std::string key;
    };
    const Case cases[] = {
        {"pass", "pass"},   {"pass ", "pass "},         {"pass\t", "pass\t"},
        {"pass\n", "pass"}, {"pass\n\n\n", "pass\n\n"}, {"pass\r\n", "pass\r"},
    };
    std::vector<std::string> outputs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.piped);
        std::filesystem::remove(Path("f/XOR in.txt"));
        const ProgramRun run =
            CliWithInput({"xor", Path("f/in.txt"), "--key-string-stdin"}, c.piped);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string output = ReadBytes(Path("f/XOR in.txt"));
        EXPECT_EQ(output, XorWithString(ReadBytes(Path("f/in.txt")), c.key));
        outputs.push_back(output);
    }
    // "pass" and "pass\n" are one key; the table's other rows each their own.
    EXPECT_EQ(outputs[0], outputs[3]);
    outputs.erase(outputs.begin() + 3);
    std::sort(outputs.begin(), outputs.end());
    EXPECT_EQ(std::adjacent_find(outputs.begin(), outputs.end()), outputs.end());
}

}  // namespace
}  // namespace tandrix::test
