/*
 * Pins down the exact results of small path and number text functions, mainly through tables of
 * inputs and expected outputs. Functions that edit a text are run on a PathText or Text filled
 * from the case and read back through View(), while the others return their result. The loops wrap
 * each row in SCOPED_TRACE, so a failure names the row it came from. Several rows hold surprising
 * results on purpose, so changing an expected value here means changing what callers get.
 */
#include "core/text_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/key_selection.h"
#include "support/process_state_fixture.h"

namespace tandrix {
namespace {

class TextRulesTest : public test::ProcessStateTest {
  protected:
};

struct SplitCase {
    const char* path;
    const char* directory;
    const char* name;
};

// The directory keeps its final slash, so directory plus name gives the path back: "/docs/" and
// "a.txt". Without a slash that does not hold, since both results are then the whole path.
TEST_F(TextRulesTest, DirectoryPartAndNamePart) {
    const SplitCase cases[] = {
        {"/docs/a.txt", "/docs/", "a.txt"},
        {"/docs/x", "/docs/", "x"},
        {"file.txt", "file.txt", "file.txt"},  // no separator: both unchanged
        {"", "", ""},
        {"/docs/", "/docs/", ""},  // ends in a separator: empty name part
        {"/", "/", ""},
        {"/a/b/c.d/e", "/a/b/c.d/", "e"},
        {"C:\\docs\\a.txt", "C:\\docs\\a.txt", "C:\\docs\\a.txt"},  // backslash is no separator
        {"E:/KeyRing.txt", "E:/", "KeyRing.txt"},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.path);
        PathText dir;
        dir = c.path;
        DirectoryPart(dir);
        EXPECT_EQ(dir.View(), c.directory);
        EXPECT_EQ(NamePart(c.path), c.name);
    }
}

// The cut is at the last dot, and the dot goes with it: "archive.tar.gz" loses ".gz" alone. A
// leading dot counts too, so ".profile" becomes empty, and a text without a dot stays as it is.
TEST_F(TextRulesTest, StripExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"report.doc", "report"},
        {"archive.tar.gz", "archive.tar"},
        {".profile", ""},
        {"name.", "name"},
        {"a.b.c", "a.b"},
        {"abc", "abc"},
        {"", ""},
    };
    for (const auto& [name, stripped] : cases) {
        SCOPED_TRACE(name);
        PathText text;
        text = name;
        StripExtension(text);
        EXPECT_EQ(text.View(), stripped);
    }
}

// Despite its name the function appends a forward slash. An empty path becomes "/", and true is
// also the answer when the slash was already there.
TEST_F(TextRulesTest, EnsureTrailingBackslash) {
    const std::pair<const char*, const char*> cases[] = {
        {"/", "/"}, {"/out", "/out/"}, {"/out/", "/out/"}, {"", "/"}, {"C:/", "C:/"},
    };
    for (const auto& [path, ensured] : cases) {
        SCOPED_TRACE(path);
        PathText text;
        text = path;
        EXPECT_TRUE(EnsureTrailingBackslash(text));
        EXPECT_EQ(text.View(), ensured);
    }
}

TEST_F(TextRulesTest, EnsureTrailingBackslashRefusesAFullText) {
    // Text<5> has room for four characters, so "abcd" leaves no space for a slash and must come
    // back unchanged. "abc/" is just as full but succeeds, because nothing has to be added.
    Text<5> text;
    text = "abcd";
    EXPECT_FALSE(EnsureTrailingBackslash(text));
    EXPECT_EQ(text.View(), "abcd");
    text = "abc/";
    EXPECT_TRUE(EnsureTrailingBackslash(text));
    EXPECT_EQ(text.View(), "abc/");
}

// A text shorter than n comes back whole instead of failing, so an extension check on "tdx"
// compares three characters with four and does not match.
TEST_F(TextRulesTest, RightChars) {
    struct Case {
        const char* text;
        std::size_t n;
        const char* right;
    };
    const Case cases[] = {
        {"/a/b.tdx", 4, ".tdx"}, {"tdx", 4, "tdx"}, {".tdx", 4, ".tdx"}, {"", 4, ""},
        {"abc", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RightChars(c.text, c.n), c.right);
    }
}

// Covers both forms, the one that returns a lowered copy and the one that edits a PathText. The
// characters @, [, ` and { sit directly outside the letter ranges and catch a bound that is off by
// one.
TEST_F(TextRulesTest, LowerAscii) {
    const std::pair<std::string, std::string> cases[] = {
        {"/I=", "/i="},
        {"AZaz09@[`{", "azaz09@[`{"},
        {"\xC4\xD6X", "\xC4\xD6x"},  // bytes above 127 stay
        {"", ""},
    };
    for (const auto& [text, lowered] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(LowerAscii(text), lowered);
        PathText inPlace;
        inPlace = text;
        LowerAscii(inPlace);
        EXPECT_EQ(inPlace.View(), lowered);
    }
}

// Positions count from 1. The last possible start is text length minus pattern length plus 1, so
// "cd" in "abcd" may start at 3 at the latest. The answer is 0 when nothing is found, -1 when the
// pattern is not shorter than the text, and -2 when the start is out of range.
TEST_F(TextRulesTest, FindText) {
    struct Case {
        int start;
        const char* text;
        const char* pattern;
        int result;
    };
    const Case cases[] = {
        {1, "abc", "abc", -1},                        // equal lengths
        {1, "ab", "abc", -1},                         // pattern longer
        {1, "abc", "x", 0},                           // absent
        {1, "a.b", ".", 2},                           // found
        {0, "abc", "b", -2},                          // start below 1
        {-5, "abc", "b", -2},  {3, "abc", "b", 0},    // last possible start, not found from there
        {4, "abc", "b", -2},                          // beyond the last possible start
        {3, "abcd", "cd", 3},                         // last possible start for a two-byte pattern
        {4, "abcd", "cd", -2}, {2, "abab", "ab", 3},  // first occurrence at or after start
        {1, "abab", "ab", 1},  {1, "", "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.pattern + " from " + std::to_string(c.start));
        EXPECT_EQ(FindText(c.start, c.text, c.pattern), c.result);
    }
}

// The unsigned argument is printed as a signed 32-bit number: 4294967196 is 2^32 - 100 and gives
// "-100".
TEST_F(TextRulesTest, FormatDecimal) {
    const std::pair<std::uint32_t, const char*> cases[] = {
        {7, "7"},
        {0, "0"},
        {10, "10"},
        {1205, "1205"},
        {2147483647u, "2147483647"},
        {4294967295u, "-1"},  // read as signed 32-bit
        {2147483648u, "-2147483648"},
        {4294967196u, "-100"},
    };
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(FormatDecimal(value), text);
    }
}

// Not the inverse of FormatDecimal: that one writes a minus sign, while here a leading byte 2
// marks a negative number and '-' is taken as a digit.
TEST_F(TextRulesTest, ParseDecimal) {
    const std::pair<std::string, std::int32_t> cases[] = {
        {"150", 150},
        {"1a", 59},  // 10 + ('a' - 48): nothing is validated
        {"0", 0},
        {"", 0},
        {"007", 7},
        {"\x02"
         "25",
         -25},  // a leading byte 2 makes it negative
        {"\x02", 0},
        {"2147483647", 2147483647},
        {"-1", -29},         // '-' is 45: (45 - 48) * 10 + 1
        {"4294967295", -1},  // wraps like the 32-bit word
    };
    for (const auto& [text, value] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ParseDecimal(text), value);
    }
}

TEST_F(TextRulesTest, ParseDecimalStopsAtTheTerminator) {
    // The literal is split because "\03" would be read as one octal escape. The length 4 is passed
    // so that the view really contains the zero and the 3 after it.
    EXPECT_EQ(ParseDecimal(std::string_view("12\0"
                                            "3",
                                            4)),
              12);
}

// Here start counts from 0, unlike in FindText. A count that runs past the end is cut, so start 1
// and count 10 on "abc" give "bc".
TEST_F(TextRulesTest, MidText) {
    struct Case {
        const char* text;
        std::size_t start;
        std::size_t count;
        const char* mid;
    };
    const Case cases[] = {
        {"/i=/a.txt", 3, 6, "/a.txt"},
        {"/i=", 3, 0, ""},  // an option with nothing after it
        {"abcdef", 0, 3, "abc"},
        {"abcdef", 2, 0, ""},
        {"abc", 5, 2, ""},  // a start past the end stays inside the text
        {"abc", 1, 10, "bc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MidText(c.text, c.start, c.count), c.mid);
    }
}

}  // namespace
}  // namespace tandrix
