// Closing the window while a job writes its output leaves the output folder as it was: the
// partial output goes with the program, whether it was an unnamed temporary file or a named
// one.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "xserver_fixture.h"

namespace tandrix::xserver {
namespace {

struct Temporary {
    const char* label;
    bool named;  // TANDRIX_TEST_NAMED_TEMPORARY: a named temporary file instead of an unnamed one
};

void PrintTo(const Temporary& temporary, std::ostream* out) {
    *out << temporary.label;
}

class CloseDuringJobXServerTest : public XServerTest,
                                  public testing::WithParamInterface<Temporary> {};

bool HoldsTemporary(const test::Snapshot& folder) {
    return std::any_of(folder.begin(), folder.end(), [](const auto& entry) {
        return entry.first.starts_with(".tandrix-") && entry.first.ends_with(".tmp");
    });
}

TEST_P(CloseDuringJobXServerTest, LeavesTheFolderAsItWas) {
    // Large enough that the job is far from done when it is held.
    std::string bytes(64u << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4099);
    const std::string input = WriteInFolder("data/archive.bin", bytes);
    bytes.clear();
    const test::Snapshot before = test::TakeSnapshot(Path("data"));

    // The job pauses once its output holds its first bytes and says so with the hold file.
    const std::string hold = Path("held");
    std::vector<EnvChange> env = {{"TANDRIX_TEST_JOB_HOLD", hold}};
    if (GetParam().named)
        env.emplace_back("TANDRIX_TEST_NAMED_TEMPORARY", "1");
    BackgroundProgram program = StartTandrix({input}, env);
    const std::string window = WaitForMainWindow(program, "Go!");

    // A key string needs Classic mode; the string is typed on the keyboard.
    StartStringKeyJob(program, window, "correct horse");
    test::WaitUntil([&] { return test::Exists(hold); }, "the job to hold");
    if (GetParam().named) {
        EXPECT_TRUE(HoldsTemporary(test::TakeSnapshot(Path("data"))))
            << "the held job has no named temporary file";
    }
    Screenshot(std::string("job-held-") + GetParam().label);

    // Closed through the window manager, as the user closes any window.
    session_->Key(window, "alt+F4");
    const std::optional<int> status = program.WaitForExit(test::kSessionWait);
    ASSERT_TRUE(status.has_value()) << "still running after the close request";

    const test::Snapshot after = test::TakeSnapshot(Path("data"));
    EXPECT_EQ(after, before) << test::SnapshotDifferences(before, after);
}

INSTANTIATE_TEST_SUITE_P(Temporaries, CloseDuringJobXServerTest,
                         testing::Values(Temporary{"unnamed", false}, Temporary{"named", true}),
                         [](const testing::TestParamInfo<Temporary>& info) {
                             return std::string(info.param.label);
                         });

}  // namespace
}  // namespace tandrix::xserver
