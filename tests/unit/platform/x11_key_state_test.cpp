// X11KeyState against a private Xvfb server, keys pressed with xdotool.
#include "platform/linux/x11_key_state.h"
#include "app/hot_keys.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/xvfb_suite.h"

namespace orbilux {
namespace {

class X11KeyStateTest : public XvfbSuite {
  protected:
    void TearDown() override { server_->Run("xdotool keyup shift alt F6 F7 F8"); }
};

TEST_F(X11KeyStateTest, ShiftAltF7IsSeen) {
    X11KeyState keys;
    ASSERT_TRUE(keys.Available());
    EXPECT_FALSE(keys.IsDown(HotKey::F7));
    ASSERT_EQ(server_->Run("xdotool keydown shift alt F7"), 0);
    EXPECT_TRUE(keys.IsDown(HotKey::Shift));
    EXPECT_TRUE(keys.IsDown(HotKey::Alt));
    EXPECT_TRUE(keys.IsDown(HotKey::F7));
    EXPECT_FALSE(keys.IsDown(HotKey::F6));
    EXPECT_FALSE(keys.IsDown(HotKey::F8));
    EXPECT_EQ(ReadHotKeys(keys), (HotKeyPresses{false, true, false}));
    ASSERT_EQ(server_->Run("xdotool keyup shift alt F7"), 0);
    EXPECT_FALSE(keys.IsDown(HotKey::F7));
    EXPECT_FALSE(keys.IsDown(HotKey::Shift));
}

TEST_F(X11KeyStateTest, F7AloneIsNoHotKey) {
    X11KeyState keys;
    ASSERT_EQ(server_->Run("xdotool keydown F7"), 0);
    EXPECT_TRUE(keys.IsDown(HotKey::F7));
    EXPECT_EQ(ReadHotKeys(keys), HotKeyPresses{});
    ASSERT_EQ(server_->Run("xdotool keyup F7 && xdotool keydown shift F7"), 0);
    EXPECT_EQ(ReadHotKeys(keys), HotKeyPresses{});
}

TEST_F(X11KeyStateTest, RightHandModifiersCount) {
    X11KeyState keys;
    ASSERT_EQ(server_->Run("xdotool keydown Shift_R Alt_R F8"), 0);
    EXPECT_EQ(ReadHotKeys(keys), (HotKeyPresses{false, false, true}));
    server_->Run("xdotool keyup Shift_R Alt_R F8");
}

TEST(X11KeyStateWithoutDisplay, NoKeyIsDown) {
    X11KeyState keys(":4095");
    EXPECT_FALSE(keys.Available());
    EXPECT_FALSE(keys.IsDown(HotKey::Shift));
}

}  // namespace
}  // namespace orbilux
