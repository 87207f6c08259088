// generate writes "KeyFile.txt" of the size asked, or of the next power of two above an
// input's size as the window's Create button does.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "cli_fixture.h"

namespace tandrix::test {
namespace {

class CliGenerateTest : public CliTest {};

TEST_F(CliGenerateTest, KeyFileSizes) {
    struct Case {
        std::vector<std::string> args;
        std::size_t inputSize;  // for --for, 0 when not given
        std::size_t size;
    };
    const std::vector<Case> cases = {
        {{"1MiB"}, 0, 1'048'576}, {{"4KiB"}, 0, 4096}, {{"1MB"}, 0, 1'000'000}, {{"17"}, 0, 17},
        {{"3B"}, 0, 3},           {{}, 1000, 1024},    {{}, 1024, 2048},        {{}, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::vector<std::string> args = {"generate"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        if (c.inputSize > 0) {
            WriteBytes(Path("docs/in.bin"), std::string(c.inputSize, 'i'));
            args.insert(args.end(), {"--for", Path("docs/in.bin")});
        }
        args.insert(args.end(), {"-o", Path("keys"), "--force"});
        const ProgramRun run = Cli(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, Path("keys/KeyFile.txt") + "\n");
        EXPECT_EQ(ReadBytes(Path("keys/KeyFile.txt")).size(), c.size);
        struct stat st {};
        ASSERT_EQ(stat(Path("keys/KeyFile.txt").c_str(), &st), 0);
        // Key material: readable by its owner alone.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    // Two keys are not the same bytes.
    ASSERT_EQ(Cli({"generate", "1KiB", "-o", Path("one")}).status, 0);
    ASSERT_EQ(Cli({"generate", "1KiB", "-o", Path("two")}).status, 0);
    EXPECT_NE(ReadBytes(Path("one/KeyFile.txt")), ReadBytes(Path("two/KeyFile.txt")));
}

}  // namespace
}  // namespace tandrix::test
