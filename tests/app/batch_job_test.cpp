// The batch job's report: what a run that got as far as its job says and answers for each
// way the job can end, including faults that cannot be arranged from outside the process.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/option_pass.h"
#include "core/app_state.h"
#include "core/command_line.h"
#include "platform/fault_injection.h"
#include "platform/process.h"
#include "platform/window/headless/driver.h"
#include "support/files.h"

namespace tandrix {
namespace {

namespace fs = std::filesystem;
using platform::faults::Operation;
using test::TempFolder;
using test::WriteBytes;

class BatchJobTest : public test::ProcessStateTest {
  protected:
    void SetUp() override {
        platform::headless::SimulateNoDisplay(true);
        setenv("TANDRIX_DRIVES", "C=/:fixed", 1);
    }
    void TearDown() override { platform::headless::SimulateNoDisplay(false); }

  public:
    std::string Input() const { return tmp_.path() + "/a.txt"; }

  protected:
    // The option pass for an input and a key string, as the program's entry would run it.
    void PassOptions() const {
        std::vector<std::string> args = {"tandrix", "/i=" + Input(), "/s=correct-horse"};
        std::vector<char*> pointers;
        for (std::string& a : args) pointers.push_back(a.data());
        platform::InitialiseProcess(static_cast<int>(pointers.size()), pointers.data());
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
        fs::remove(tmp_.path() + "/XOR a.txt");
        WriteBytes(Input(), std::string(1000, 'a'));
        PassOptions();
        c.arrange(*this);
        ::testing::internal::CaptureStderr();
        const int status = RunBatchJob();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(fs::exists(tmp_.path() + "/XOR a.txt"), c.status == 0);
    }
}

}  // namespace
}  // namespace tandrix
