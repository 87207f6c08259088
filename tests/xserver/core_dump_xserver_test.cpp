// A crash of the window while its job holds a typed key string leaves no core file.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/core_files.h"
#include "xserver_fixture.h"

namespace tandrix::xserver {
namespace {

using CoreDumpXServerTest = XServerTest;

TEST_F(CoreDumpXServerTest, ACrashDuringAJobLeavesNoCoreFile) {
    // A named object rather than a temporary, so it lives until the test ends, past the crash and
    // the search for core files.
    const test::CoreFileLimit limit;
    if (const std::optional<std::string> reason = test::CoreFilesNotWritten(Path("control")))
        GTEST_SKIP() << *reason;
    std::string bytes(8u << 20, '\0');
    // The product alone repeats every 256 bytes (byte 256 gives 1792, again 0 as a char); the
    // quotient shifts that pattern by one every 4099 bytes.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4099);
    const std::string input = WriteInFolder("data/archive.bin", bytes);
    const std::string folder = Path("dumps");
    std::filesystem::create_directories(folder);

    const std::string hold = Path("held");
    BackgroundProgram program =
        session_->Start(TANDRIX_EXE, {input}, Path("user"),
                        {{"TANDRIX_DRIVES", "C=/:fixed"}, {"TANDRIX_TEST_JOB_HOLD", hold}}, folder);
    const std::string window = WaitForMainWindow(program, "Go!");
    const std::string key = "marble-quokka-91e3-ladder";
    StartStringKeyJob(program, window, key);
    test::WaitUntil([&] { return test::Exists(hold); }, "the job to hold");

    // Sent only once the hold file exists, so the signal lands while the job is paused with the
    // key already typed.
    ASSERT_EQ(kill(program.pid(), SIGSEGV), 0);
    // An exit status of -1 stands for an end by signal; a program still running after the wait
    // gives an empty optional and fails here too.
    ASSERT_EQ(program.WaitForExit(test::kSessionWait), std::optional<int>(-1));
    EXPECT_EQ(program.signal(), SIGSEGV);
    for (const std::string& core : test::CoreFiles(folder))
        ADD_FAILURE() << test::DescribeCoreFile(core, key);
}

}  // namespace
}  // namespace tandrix::xserver
