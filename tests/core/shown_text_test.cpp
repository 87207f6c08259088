/*
 * Pins how bytes are made fit to show on a terminal: well-formed letters pass through, while
 * control characters, direction overrides, backslashes and malformed bytes come out as visible
 * escapes. Both tests walk a table of byte strings with answers written by hand. The second covers
 * the function that measures a single UTF-8 character.
 */
#include "core/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tandrix {
namespace {

struct ShownCase {
    const char* what;
    std::string bytes;
    std::string shown;
};

TEST(ShownTextTest, WhatCouldSteerATerminalIsEscapedAndLettersStay) {
    const ShownCase cases[] = {
        {"plain ASCII", "/home/ann/a b.txt", "/home/ann/a b.txt"},
        {"empty", "", ""},
        {"UTF-8 letters", "caf\xC3\xA9 \xE6\x97\xA5\xE8\xA8\x98 \xF0\x9F\x94\x91",
         "caf\xC3\xA9 \xE6\x97\xA5\xE8\xA8\x98 \xF0\x9F\x94\x91"},
        {"erase the screen", "a\x1b[2Jb", "a\\x1b[2Jb"},
        {"a title and a bell", "\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
        {"line breaks", "a\nb\rc", "a\\x0ab\\x0dc"},
        {"tab", "a\tb", "a\\x09b"},
        {"NUL", std::string("a\0b", 3), "a\\x00b"},
        {"unit separator, space", "\x1f ", "\\x1f "},
        {"DEL", "a\x7f", "a\\x7f"},
        {"backslash", "C:\\x1b", "C:\\\\x1b"},
        {"lone CSI byte",
         "a\x9b"
         "2J",
         "a\\x9b2J"},
        {"raw C1 bytes", "\x80\x85\x9f", "\\x80\\x85\\x9f"},
        {"C1 in UTF-8",
         "\xC2\x80\xC2\x9B"
         "2J\xC2\x9F",
         "\\u0080\\u009b2J\\u009f"},
        {"first after C1 stays", "\xC2\xA0", "\xC2\xA0"},
        {"right-to-left override", "evil\xE2\x80\xAEtxt.exe", "evil\\u202etxt.exe"},
        {"every embedding and override",
         "\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x80\xAE",
         "\\u202a\\u202b\\u202c\\u202d\\u202e"},
        {"every isolate", "\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9",
         "\\u2066\\u2067\\u2068\\u2069"},
        {"neighbours of the controls stay", "\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA",
         "\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA"},
        {"Latin-1 byte", "caf\xE9", "caf\\xe9"},
        {"cut sequence", "\xE6\x97", "\\xe6\\x97"},
        {"overlong slash", "\xC0\xAF", "\\xc0\\xaf"},
        {"overlong ESC", "\xE0\x80\x9B", "\\xe0\\x80\\x9b"},
        {"surrogate", "\xED\xA0\x80", "\\xed\\xa0\\x80"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"continuation byte alone",
         "\xBF"
         "a",
         "\\xbfa"},
    };
    for (const ShownCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ShownText(c.bytes), c.shown);
    }
}

TEST(ShownTextTest, Utf8CharacterLength) {
    // Zero means no well-formed character starts there. ED 9F BF is the last one before the
    // surrogates, F4 8F BF BF the last of all.
    const std::pair<std::string, std::size_t> cases[] = {
        {"a", 1},
        {"\xC3\xA9", 2},
        {"\xE2\x80\xAE", 3},
        {"\xF0\x9F\x94\x91", 4},
        {"\xC3", 0},
        {"\x80", 0},
        {"\xC1\xBF", 0},
        {"\xED\x9F\xBF", 3},
        {"\xED\xA0\x80", 0},
        {"\xF4\x8F\xBF\xBF", 4},
        {"\xF5\x80\x80\x80", 0},
        {"", 0},
    };
    for (const auto& [bytes, length] : cases) {
        // Some inputs are not valid UTF-8, so the trace shows them escaped.
        SCOPED_TRACE(ShownText(bytes));
        EXPECT_EQ(Utf8CharacterLength(bytes, 0), length);
    }
}

}  // namespace
}  // namespace tandrix
