// A batch run that is ended in the middle of its job, through the real program: SIGINT,
// SIGTERM and SIGHUP leave the folder byte for byte as it was, with an unnamed temporary and
// with a named one; SIGKILL leaves nothing with an unnamed temporary, and a named one it
// leaves is removed by the next job in that folder. The job's hold point says when the
// output's temporary holds its first bytes.
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "robustness_fixture.h"
#include "support/program_runner.h"
#include "support/waiting.h"

namespace tandrix::robustness {
namespace {

class AbandonJobTest : public RobustnessTest {
  public:
    // Waits for the hold file; false when it never came (a limit, not a measurement).
    static bool WaitForFile(const std::string& path) {
        return test::WaitFor([&] { return test::Exists(path); }, std::chrono::seconds(60));
    }
    std::vector<test::EnvChange> Environment(bool named) const {
        return {{"TANDRIX_TEST_JOB_HOLD", hold_.Path("held")},
                {"TANDRIX_TEST_NAMED_TEMPORARY",
                 named ? std::optional<std::string>("1") : std::nullopt},
                {"TANDRIX_DRIVES", "C=/:fixed"}};
    }
    std::vector<std::string> Arguments(const std::string& input) const {
        return {"/i=" + Path(input), "/f=" + Path("key.bin")};
    }
    // A job's files, and an older output the job would replace.
    void Arrange() {
        Restore({});
        WriteBytes(Path("in.bin"), Pattern(1 << 20, 3));
        WriteBytes(Path("key.bin"), Pattern(1 << 20, 4));
        WriteBytes(Path("XOR in.bin"), "an older output");
        std::filesystem::remove(hold_.Path("held"));
    }
    static std::size_t Temporaries(const Snapshot& snapshot) {
        std::size_t count = 0;
        for (const auto& [name, bytes] : snapshot) count += name.starts_with(".tandrix-") ? 1 : 0;
        return count;
    }

    test::TempFolder hold_{"hold"};
};

TEST_F(AbandonJobTest, ASignalDuringABatchRunLeavesTheFolderAsItWas) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
        for (const bool named : {false, true}) {
            SCOPED_TRACE(std::string(strsignal(signal)) + (named ? ", named" : ", unnamed"));
            Arrange();
            const Snapshot before = Take();
            test::StartedProgram program =
                test::StartProgram(TANDRIX_EXE, Arguments("in.bin"), Environment(named));
            const bool held = WaitForFile(hold_.Path("held"));
            EXPECT_TRUE(held);
            // The partial output is there while the job runs.
            if (held && named) {
                EXPECT_EQ(Temporaries(Take()), 1u);
            }
            ::kill(program.pid, signal);
            const test::ProgramRun run = test::WaitForProgram(program);
            EXPECT_EQ(run.signal, signal) << run.err;
            const Snapshot after = Take();
            if (signal != SIGKILL || !named) {
                EXPECT_TRUE(after == before) << Differences(before, after);
                continue;
            }
            // Nothing could remove it; the next job in the folder does, and only it.
            EXPECT_EQ(Temporaries(after), 1u);
            WriteBytes(Path("other.bin"), "another input");
            const test::ProgramRun next = test::RunProgram(TANDRIX_EXE, Arguments("other.bin"),
                                                           {{"TANDRIX_DRIVES", "C=/:fixed"}});
            EXPECT_EQ(next.status, 0) << next.err;
            Snapshot expected = before;
            expected["other.bin"] = "another input";
            Snapshot now = Take();
            EXPECT_EQ(now.count("XOR other.bin"), 1u);
            now.erase("XOR other.bin");
            EXPECT_TRUE(now == expected) << Differences(expected, now);
        }
    }
}

// The real program replacing an output keeps its mode and a symbolic link to it.
TEST_F(AbandonJobTest, ABatchRunKeepsTheOutputsModeAndLink) {
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "unnamed");
        Arrange();
        std::filesystem::remove(Path("XOR in.bin"));
        WriteBytes(Path("real/out"), "an older output");
        ::chmod(Path("real/out").c_str(), 0600);
        std::filesystem::create_symlink("real/out", Path("XOR in.bin"));
        std::vector<test::EnvChange> env = Environment(named);
        env[0].second = std::nullopt;  // no hold
        const test::ProgramRun run = test::RunProgram(TANDRIX_EXE, Arguments("in.bin"), env);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(std::filesystem::is_symlink(Path("XOR in.bin")));
        EXPECT_EQ(ReadBytes(Path("real/out")).size(), std::size_t{1} << 20);
        struct stat info {};
        ASSERT_EQ(::stat(Path("real/out").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        EXPECT_EQ(Temporaries(Take()), 0u);
    }
}

}  // namespace
}  // namespace tandrix::robustness
