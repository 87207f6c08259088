// The key-use question in the real window: a key-ring entry that already sealed another file
// is asked about before the job, and Cancel leaves the folder as it was.
#include <gtest/gtest.h>

#include "xserver_fixture.h"

namespace tandrix::xserver {
namespace {

class KeyUseXServerTest : public XServerTest {};

TEST_F(KeyUseXServerTest, TheQuestionAppearsAndCancelWritesNothing) {
    const std::string first = WriteInFolder("data/first.txt", "the file the key sealed first\n");
    const std::string second = WriteInFolder("data/second.txt", "another file entirely\n");
    WriteInFolder("stick/KeyRing.txt", "Office key\r\nkeys/office.bin\r\n");
    WriteInFolder("stick/keys/office.bin", std::string(4096, '\x5a'));
    const std::vector<EnvChange> env = {
        {"TANDRIX_DRIVES", "E=" + Path("stick") + ":removable;C=/:fixed"},
        {"XDG_STATE_HOME", Path("state")}};

    // The ring entry's first use, through the command line, which shares the record.
    const test::ProgramRun sealed = test::RunProgram(
        TANDRIX_CLI_EXE, {"xor", first, "--ring", "E:Office key", "-o", Path("out")}, env);
    ASSERT_EQ(sealed.status, 0) << sealed.err;
    const test::Snapshot before = test::TakeSnapshot(Path("data"));

    // The window opens with the second file loaded and the ring's entry as its key.
    BackgroundProgram program = StartTandrix({second}, env);
    const std::string window = WaitForMainWindow(program, "Go!");
    ClickControl(program, "push button", "Go!");
    session_->WaitForAccessible(program.pid(), "push button", "Seal anyway", {"showing"});
    Screenshot("key-use-question");
    ClickControl(program, "push button", "Cancel");

    // Back to the loaded input, the go button ready again, and nothing written.
    session_->WaitForAccessible(program.pid(), "push button", "Go!", {"showing", "enabled"});
    const test::Snapshot after = test::TakeSnapshot(Path("data"));
    EXPECT_EQ(after, before) << test::SnapshotDifferences(before, after);

    session_->Key(window, "alt+F4");
    ASSERT_TRUE(program.WaitForExit(test::kSessionWait).has_value());
}

}  // namespace
}  // namespace tandrix::xserver
