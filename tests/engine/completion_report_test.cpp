/*
 * Checks the sentence shown at the end of a job: the elapsed time on success, or an error text
 * chosen by the result code.
 */
#include "engine/completion_report.h"

#include <gtest/gtest.h>

#include "support/process_state_fixture.h"

namespace tandrix {
namespace {

class CompletionReportTest : public test::ProcessStateTest {
  protected:
};

TEST_F(CompletionReportTest, Texts) {
    struct Case {
        std::int32_t result;
        std::uint32_t elapsed;
        const char* report;
    };
    // Elapsed time is in hundredths of a second, with the fraction padded to two digits: 1205
    // gives 12.05 and 7 gives 0.07. It is read as unsigned, so the largest value stays positive.
    // Result 1 quotes the first path and 4 the second, and error texts leave the time out.
    const Case cases[] = {
        {0, 1205, "Finished XORing in 12.05 seconds."},
        {0, 100, "Finished XORing in 1.00 seconds."},
        {0, 7, "Finished XORing in 0.07 seconds."},
        {0, 5, "Finished XORing in 0.05 seconds."},
        {0, 1000, "Finished XORing in 10.00 seconds."},
        {0, 0, "Finished XORing in 0.00 seconds."},
        {0, 10, "Finished XORing in 0.10 seconds."},
        {0, 4294967295u, "Finished XORing in 42949672.95 seconds."},
        {1, 3, "File Read Error with \"/home/me/My Files/a.txt\""},
        {2, 3, "File Too Big"},
        {3, 3, "Memory Allocation Error. Try closing a few programs and try again."},
        {4, 3, "File Write Error with \"XOR a.txt\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        EXPECT_EQ(CompletionReport(c.result, c.elapsed, "/home/me/My Files/a.txt", "XOR a.txt"),
                  c.report);
    }
}

}  // namespace
}  // namespace tandrix
