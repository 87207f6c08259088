// The batch job's report: what a run that got as far as its job says and answers for each
// way the job can end, including faults that cannot be arranged from outside the process.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/option_pass.h"
#include "core/command_line.h"
#include "engine/job.h"
#include "platform/fault_injection.h"
#include "platform/process.h"
#include "platform/window/headless/driver.h"
#include "support/files.h"
#include "ui/app_state.h"

namespace tandrix {
namespace {

namespace fs = std::filesystem;
using platform::faults::Operation;
using test::TempFolder;
using test::WriteBytes;

// Runs the option pass and the job inside the test process, so that a test can change files or arm
// a fault between the two and read the report from its own stderr.
class BatchJobTest : public test::ProcessStateTest {
  protected:
    void SetUp() override {
        platform::headless::SimulateNoDisplay(true);
        // The last argument makes setenv replace a value the environment already has.
        setenv("TANDRIX_DRIVES", "C=/:fixed", 1);
    }
    void TearDown() override { platform::headless::SimulateNoDisplay(false); }

  public:
    // Public because the test bodies are classes derived from this one: their case functions reach
    // it through a plain BatchJobTest reference, which protected access would not allow.
    std::string Input() const { return tmp_.path() + "/a.txt"; }

  protected:
    // The option pass for an input and a key string, as the program's entry would run it.
    void PassOptions() const {
        // The pointers lead into these strings, so args must be complete before the loop below and
        // stay unchanged after it.
        std::vector<std::string> args = {"tandrix", "/i=" + Input(), "/s=correct-horse"};
        std::vector<char*> pointers;
        for (std::string& a : args) pointers.push_back(a.data());
        platform::InitialiseProcess(static_cast<int>(pointers.size()), pointers.data());
        // ASSERT_EQ returns from the function it stands in without a value, so this helper has to
        // be void.
        ASSERT_EQ(ApplyOptions().next, OptionPass::Next::kRunBatch);
    }

    TempFolder tmp_{"core"};
};

TEST_F(BatchJobTest, EachEndHasItsStatusAndReport) {
    struct Case {
        const char* what;
        std::function<void(const BatchJobTest&)> arrange;
        int status;
        std::string err;
    };
    // The rows differ in what is broken after the options were accepted. The read error names the
    // input with its folder, the write error the output by its bare name.
    const Case cases[] = {
        {"success", [](const BatchJobTest&) {}, 0, ""},
        {"input gone before the job", [](const BatchJobTest& t) { fs::remove(t.Input()); }, 1,
         "File Read Error with \"" + Input() + "\"\n"},
        {"no memory for the buffers",
         [](const BatchJobTest&) { platform::faults::FailNth(Operation::Alloc, 1); }, 3,
         "Memory Allocation Error. Try closing a few programs and try again.\n"},
        {"disk full while writing",
         [](const BatchJobTest&) { platform::faults::FailWriteAfterBytes(10); }, 4,
         "File Write Error with \"XOR a.txt\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::ResetForNextCase();
        // The success row leaves this file behind, and the rows after it expect that there is
        // none. Removing a file that is not there is no error.
        fs::remove(tmp_.path() + "/XOR a.txt");
        // Written anew for each row, since one row deletes it. Its 1000 bytes lie well above the
        // 10 after which the disk-full row makes writing fail.
        WriteBytes(Input(), std::string(1000, 'a'));
        PassOptions();
        // Comes after the option pass, so that the job is the first to meet the missing input or
        // the armed fault.
        c.arrange(*this);
        ::testing::internal::CaptureStderr();
        const int status = RunBatchJob();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(err, c.err);
        // Also holds for the disk-full row: the output that was begun must be gone after the
        // failure.
        EXPECT_EQ(fs::exists(tmp_.path() + "/XOR a.txt"), c.status == 0);
    }
}

// The batch run prints the report, which names the key file, not the input. It measures the
// key and runs at once, in either order of the options, and the job still finds a key file
// changed in between.
TEST_F(BatchJobTest, TheBatchRunSaysWhichKeyFileFailed) {
    struct Case {
        const char* name;
        bool keyFirst;
        void (*change)(const std::string& key);
    };
    const auto empty = [](const std::string& key) { fs::resize_file(key, 0); };
    // The new target has 1000 bytes like the key it replaces, so a comparison of lengths alone
    // would not notice the change.
    const auto linkToSameLength = [](const std::string& key) {
        WriteBytes(key + ".other", std::string(1000, 'o'));
        fs::remove(key);
        fs::create_symlink(key + ".other", key);
    };
    const Case cases[] = {
        {"emptied", false, empty},
        {"emptied, key given first", true, empty},
        {"replaced by a link to a file of its length", false, linkToSameLength},
        {"replaced by a link to a file of its length, key given first", true, linkToSameLength},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ResetForNextCase();
        // Clears the link and the ".other" file of the row before as well.
        for (const auto& entry : fs::directory_iterator(tmp_.path())) fs::remove_all(entry.path());
        WriteBytes(tmp_.Path("a.txt"), std::string(1000, 'a'));
        WriteBytes(tmp_.Path("pad.key"), std::string(1000, 'k'));
        std::vector<std::string> args = {"tandrix", "/i=" + tmp_.Path("a.txt"),
                                         "/f=" + tmp_.Path("pad.key")};
        // Turns program, /i, /f into program, /f, /i. It has to happen before the pointers are
        // taken.
        if (c.keyFirst)
            std::swap(args[1], args[2]);
        std::vector<char*> pointers;
        for (std::string& a : args) pointers.push_back(a.data());
        platform::InitialiseProcess(static_cast<int>(pointers.size()), pointers.data());
        ASSERT_EQ(ApplyOptions().next, OptionPass::Next::kRunBatch);
        // Shows that the pass has measured the key file while it was still intact; the change
        // comes after this.
        ASSERT_EQ(App().keyLength, 1000u);
        c.change(tmp_.Path("pad.key"));

        ::testing::internal::CaptureStderr();
        const int status = RunBatchJob();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, kJobNoKey);
        EXPECT_EQ(err, "Key File Error with \"" + tmp_.Path("pad.key") +
                           "\": it no longer holds the bytes that were measured. Nothing was "
                           "written.\n");
        EXPECT_FALSE(fs::exists(tmp_.Path("XOR a.txt")));
    }
}

}  // namespace
}  // namespace tandrix
