// SPDX-License-Identifier: GPL-3.0-or-later
// X11KeyState against a private Xvfb server, keys pressed with xdotool (another client, as the
// user's keyboard is).
#include "platform/linux/keys/x11_key_state.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/hot_keys.h"
#include "support/xvfb_suite.h"

namespace orbilux {
namespace {

// One cycle's look at the keys, after the events of every key xdotool sent have arrived.
void Cycle(X11KeyState& keys) {
    keys.SyncWithServer();
    keys.BeginCycle();
}

class X11KeyStateTest : public XvfbSuite {
  protected:
    void TearDown() override { server_->Run("xdotool keyup shift alt F6 F7 F8 Shift_R Alt_R"); }
};

TEST_F(X11KeyStateTest, ShiftAltF7IsSeen) {
    X11KeyState keys;
    ASSERT_TRUE(keys.Available());
    Cycle(keys);
    EXPECT_FALSE(keys.IsDown(HotKey::F7));
    ASSERT_EQ(server_->Run("xdotool keydown shift alt F7"), 0);
    Cycle(keys);
    EXPECT_TRUE(keys.IsDown(HotKey::Shift));
    EXPECT_TRUE(keys.IsDown(HotKey::Alt));
    EXPECT_TRUE(keys.IsDown(HotKey::F7));
    EXPECT_FALSE(keys.IsDown(HotKey::F6));
    EXPECT_FALSE(keys.IsDown(HotKey::F8));
    EXPECT_EQ(ReadHotKeys(keys), (HotKeyPresses{false, true, false}));
    ASSERT_EQ(server_->Run("xdotool keyup shift alt F7"), 0);
    Cycle(keys);
    EXPECT_FALSE(keys.IsDown(HotKey::F7));
    EXPECT_FALSE(keys.IsDown(HotKey::Shift));
}

// Pressed and released between two cycles: down in the next cycle, and in that one only.
TEST_F(X11KeyStateTest, TapBetweenCyclesCountsInOneCycle) {
    X11KeyState keys;
    Cycle(keys);
    ASSERT_EQ(server_->Run("xdotool keydown F7 sleep 0.01 keyup F7"), 0);
    Cycle(keys);
    EXPECT_TRUE(keys.IsDown(HotKey::F7));
    EXPECT_FALSE(keys.IsDown(HotKey::F6));
    Cycle(keys);
    EXPECT_FALSE(keys.IsDown(HotKey::F7));
}

TEST_F(X11KeyStateTest, F7AloneIsNoHotKey) {
    X11KeyState keys;
    ASSERT_EQ(server_->Run("xdotool keydown F7"), 0);
    Cycle(keys);
    EXPECT_TRUE(keys.IsDown(HotKey::F7));
    Cycle(keys);
    EXPECT_EQ(ReadHotKeys(keys), HotKeyPresses{});
    ASSERT_EQ(server_->Run("xdotool keyup F7 && xdotool keydown shift F7"), 0);
    Cycle(keys);
    EXPECT_EQ(ReadHotKeys(keys), HotKeyPresses{});
}

TEST_F(X11KeyStateTest, RightHandModifiersCount) {
    X11KeyState keys;
    ASSERT_EQ(server_->Run("xdotool keydown Shift_R Alt_R F8"), 0);
    Cycle(keys);
    EXPECT_TRUE(keys.IsDown(HotKey::Shift));
    EXPECT_TRUE(keys.IsDown(HotKey::Alt));
    EXPECT_TRUE(keys.IsDown(HotKey::F8));
    EXPECT_EQ(ReadHotKeys(keys), (HotKeyPresses{false, false, true}));
}

// A key held when the backend starts counts as down until it is released.
TEST_F(X11KeyStateTest, KeysHeldAtStartCount) {
    ASSERT_EQ(server_->Run("xdotool keydown shift alt"), 0);
    X11KeyState keys;
    keys.BeginCycle();
    EXPECT_TRUE(keys.IsDown(HotKey::Shift));
    EXPECT_TRUE(keys.IsDown(HotKey::Alt));
    EXPECT_FALSE(keys.IsDown(HotKey::F7));
}

// F7 moved to another key code, as a layout switch or a keyboard with another keymap does: the
// cycle after the change reads the table afresh, so Shift+Alt+F7 is still seen and the old code
// is no F7 any more.
TEST_F(X11KeyStateTest, F7FollowsTheKeymapToAnotherKeyCode) {
    X11KeyState keys;
    Cycle(keys);
    const int reads = keys.KeymapReads();
    ASSERT_EQ(server_->Run("xmodmap -e 'keycode 73 =' -e 'keycode 200 = F7'"), 0);
    struct PutBack {
        XvfbServer& server;
        ~PutBack() {
            server.Run(
                "xdotool keyup shift alt F7; xmodmap -e 'keycode 200 = XF86TouchpadOn' "
                "-e 'keycode 73 = F7'");
        }
    } put_back{*server_};
    Cycle(keys);
    EXPECT_EQ(keys.KeymapReads(), reads + 1);  // once, however many notifications came
    ASSERT_EQ(server_->Run("xdotool keydown shift alt F7"), 0);
    Cycle(keys);
    EXPECT_EQ(ReadHotKeys(keys), (HotKeyPresses{false, true, false}));
    ASSERT_EQ(server_->Run("xdotool keyup F7 && xdotool keydown --delay 0 73"), 0);
    Cycle(keys);
    Cycle(keys);
    EXPECT_EQ(ReadHotKeys(keys), HotKeyPresses{});
    ASSERT_EQ(server_->Run("xdotool keyup --delay 0 73"), 0);
}

// A release that never arrives as an event: the server is asked once the key has been held
// kRecheckCycles quiet cycles, so it is up again within two such spells.
TEST_F(X11KeyStateTest, AReleaseNeverHeardEndsTheHoldWithinTheRecheck) {
    X11KeyState keys;
    ASSERT_EQ(server_->Run("xdotool keydown F7"), 0);
    Cycle(keys);
    ASSERT_TRUE(keys.IsDown(HotKey::F7));
    ASSERT_EQ(server_->Run("xdotool keyup F7"), 0);
    keys.DropQueuedEvents();
    keys.BeginCycle();
    ASSERT_TRUE(keys.IsDown(HotKey::F7)) << "the release was not lost";
    int cycles = 1;
    for (; cycles < 2 * kRecheckCycles && keys.IsDown(HotKey::F7); ++cycles) {
        keys.BeginCycle();
    }
    EXPECT_FALSE(keys.IsDown(HotKey::F7)) << "still held after " << cycles << " cycles";
}

TEST(X11KeyStateWithoutDisplay, NoKeyIsDown) {
    X11KeyState keys(":4095");
    EXPECT_FALSE(keys.Available());
    keys.BeginCycle();
    EXPECT_FALSE(keys.IsDown(HotKey::Shift));
}

}  // namespace
}  // namespace orbilux
