#include <gtest/gtest.h>

#include <string>

#include "core/command_line.h"
#include "support/process_state_fixture.h"

namespace tandrix {
namespace {

class ArgumentTest : public test::ProcessStateTest {
  protected:
};

struct ArgumentCase {
    std::string commandLine;
    int n;
    int status;
    std::string argument;
};

TEST_F(ArgumentTest, SplitsTheCommandLine) {
    const ArgumentCase cases[] = {
        // Quotes anywhere in a run; a quoted blank does not separate; a tab separates.
        {"prog a\"b c\"d\te", 1, kArgumentPresent, "ab cd"},
        {"prog a\"b c\"d\te", 2, kArgumentPresent, "e"},
        {"prog a\"b c\"d\te", 3, kArgumentMissing, ""},
        {"prog a\"b c\"d\te", 0, kArgumentPresent, "prog"},
        // A tab inside quotes comes back as a blank.
        {"prog \"x\ty\"", 1, kArgumentPresent, "x y"},
        // Trailing blanks leave one empty argument, and nothing beyond it.
        {"prog a  ", 1, kArgumentPresent, "a"},
        {"prog a  ", 2, kArgumentEmpty, ""},
        {"prog a  ", 3, kArgumentMissing, ""},
        {"prog a\t", 2, kArgumentEmpty, ""},
        // Blanks at the start are skipped; several blanks separate like one.
        {"   prog    a   b", 1, kArgumentPresent, "a"},
        {"   prog    a   b", 2, kArgumentPresent, "b"},
        {"   prog    a   b", 3, kArgumentMissing, ""},
        // A pair of quotes with nothing between is an empty argument.
        {"prog \"\" /i=a.txt", 1, kArgumentEmpty, ""},
        {"prog \"\" /i=a.txt", 2, kArgumentPresent, "/i=a.txt"},
        // An option followed by a quoted path with blanks in it.
        {"prog \"/i=/home/me/My Files/a.txt\" /s=k", 1, kArgumentPresent,
         "/i=/home/me/My Files/a.txt"},
        {"prog /i=\"/home/me/My Files/a.txt\" /s=k", 1, kArgumentPresent,
         "/i=/home/me/My Files/a.txt"},
        {"prog /i=\"/home/me/My Files/a.txt\" /s=k", 2, kArgumentPresent, "/s=k"},
        // A byte 254 of the line itself also comes back as a blank.
        {"prog a\xFE"
         "b",
         1, kArgumentPresent, "a b"},
        // Nothing but the program, or nothing at all.
        {"prog", 1, kArgumentMissing, ""},
        {"", 1, kArgumentMissing, ""},
        {"    ", 1, kArgumentMissing, ""},
        {"\t", 1, kArgumentMissing, ""},
        {"", 0, kArgumentMissing, ""},
        {"prog a", -1, kArgumentMissing, ""},
        // The case of the value is kept.
        {"prog /I=C.TXT", 1, kArgumentPresent, "/I=C.TXT"},
    };
    for (const ArgumentCase& c : cases) {
        SCOPED_TRACE("line [" + c.commandLine + "] argument " + std::to_string(c.n));
        PathText out;
        out = "earlier";
        EXPECT_EQ(GetArgumentOf(c.commandLine, c.n, out), c.status);
        EXPECT_EQ(out.View(), c.argument);
    }
}

TEST_F(ArgumentTest, OddQuotesAnswerThreeAndLeaveTheOutputAlone) {
    const char* lines[] = {"prog \"a\" \"b", "prog \"", "\"\"\"", "prog a b\"c\"\"d"};
    for (const char* line : lines) {
        for (int n = 0; n < 4; ++n) {
            SCOPED_TRACE(std::string(line) + " argument " + std::to_string(n));
            PathText out;
            out = "earlier";
            EXPECT_EQ(GetArgumentOf(line, n, out), kArgumentOddQuotes);
            EXPECT_EQ(out.View(), "earlier");
        }
    }
}

TEST_F(ArgumentTest, HasNoLimitOnTheCommandLine) {
    // Far past any fixed working copy: later arguments are still found whole.
    const std::string filler(5000, 'x');
    const std::string line =
        "prog /o=" + std::string(590, 'o') + " " + filler + " \"/i=/a b\" " + filler + " last";
    PathText out;
    EXPECT_EQ(GetArgumentOf(line, 1, out), kArgumentPresent);
    EXPECT_EQ(out.Length(), 593u);
    EXPECT_EQ(GetArgumentOf(line, 3, out), kArgumentPresent);
    EXPECT_EQ(out.View(), "/i=/a b");
    EXPECT_EQ(GetArgumentOf(line, 5, out), kArgumentPresent);
    EXPECT_EQ(out.View(), "last");
    EXPECT_EQ(GetArgumentOf(line, 6, out), kArgumentMissing);
}

TEST_F(ArgumentTest, RefusesAnArgumentTooLongForItsTextInsteadOfCuttingIt) {
    struct Case {
        std::size_t length;
        int status;
    };
    // The text holds 599 characters; quotes are dropped before the length counts.
    const Case cases[] = {
        {599, kArgumentPresent}, {600, kArgumentTooLong}, {5000, kArgumentTooLong}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string argument(c.length, 'a');
        const std::string line = "prog \"" + argument + "\" next";
        PathText out;
        out = "earlier";
        EXPECT_EQ(GetArgumentOf(line, 1, out), c.status);
        EXPECT_EQ(out.View(), c.status == kArgumentPresent ? argument : "");
        EXPECT_EQ(GetArgumentOf(line, 2, out), kArgumentPresent);
        EXPECT_EQ(out.View(), "next");
    }
}

}  // namespace
}  // namespace tandrix
