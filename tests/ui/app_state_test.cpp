/*
 * Moves two fields off their defaults, then checks that ResetAppState puts both back: encrypting
 * to 1, keySpec to empty.
 */
#include "ui/app_state.h"

#include <gtest/gtest.h>

#include "ui/testing/app_state_reset.h"

namespace tandrix {
namespace {

TEST(AppStateTest, ResetRestoresDefaults) {
    App().encrypting = 0;
    App().keySpec = "key";
    ResetAppState();
    EXPECT_EQ(App().encrypting, 1u);
    EXPECT_TRUE(App().keySpec.Empty());
}

}  // namespace
}  // namespace tandrix
