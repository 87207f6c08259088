/*
 * Checks that a fixed-size text keeps what fits and reports a cut, and that a reset brings the
 * shared state back to its defaults.
 */
#include "core/app_state.h"

#include <gtest/gtest.h>

#include "core/testing/app_state_reset.h"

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
    // Room for three characters: "ab" plus "cd" keeps "abc".
    EXPECT_FALSE(text.Append("cd"));
    EXPECT_EQ(text, "abc");
}

TEST(AppStateTest, ResetRestoresDefaults) {
    App().encrypting = 0;
    App().keySpec = "key";
    ResetAppState();
    EXPECT_EQ(App().encrypting, 1u);
    EXPECT_TRUE(App().keySpec.Empty());
}

}  // namespace
}  // namespace tandrix
