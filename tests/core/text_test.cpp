/*
 * Checks that a Text<4> keeps three characters, and that Assign and Append report a cut by
 * answering false.
 */
#include "core/text.h"

#include <gtest/gtest.h>

namespace tandrix {
namespace {

TEST(TextTest, CutsWhatDoesNotFitAndSaysSo) {
    Text<4> text;
    EXPECT_TRUE(text.Assign("abc"));
    EXPECT_EQ(text, "abc");
    EXPECT_FALSE(text.Assign("abcd"));
    EXPECT_EQ(text, "abc");
    text.Assign("a");
    EXPECT_TRUE(text.Append("b"));
    // One more character fits after "ab", so the c is kept although the answer is false.
    EXPECT_FALSE(text.Append("cd"));
    EXPECT_EQ(text, "abc");
}

}  // namespace
}  // namespace tandrix
