// SPDX-License-Identifier: GPL-3.0-or-later
// X11LockKeys against a private Xvfb server.
#include "platform/linux/lamps/x11_lock_keys.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "outputs/beat_lamps.h"
#include "support/xvfb_suite.h"

namespace orbilux {
namespace {

class X11LockKeysTest : public XvfbSuite {};

TEST_F(X11LockKeysTest, CapsAndNumToggleAndReadBack) {
    X11LockKeys keys;  // from DISPLAY
    ASSERT_TRUE(keys.Available());
    for (LockKey key : {LockKey::Caps, LockKey::Num}) {
        EXPECT_EQ(keys.Method(key), LockMethod::kModifier);
        const int before = keys.State(key);
        keys.Toggle(key);
        EXPECT_EQ(keys.State(key), 1 - before);
        keys.Toggle(key);
        EXPECT_EQ(keys.State(key), before);
    }
}

TEST_F(X11LockKeysTest, AnotherConnectionSeesTheChange) {
    X11LockKeys writer(server_->DisplayName().c_str());
    X11LockKeys reader(server_->DisplayName().c_str());
    const int before = reader.State(LockKey::Caps);
    writer.Toggle(LockKey::Caps);
    EXPECT_EQ(reader.State(LockKey::Caps), 1 - before);
    writer.Toggle(LockKey::Caps);
    EXPECT_EQ(reader.State(LockKey::Caps), before);
}

TEST_F(X11LockKeysTest, ScrollLockFollowsWhereverTheKeymapKeepsIt) {
    X11LockKeys keys;
    ASSERT_NE(keys.Method(LockKey::Scroll), LockMethod::kUnavailable);
    const int before = keys.State(LockKey::Scroll);
    keys.Toggle(LockKey::Scroll);
    EXPECT_EQ(keys.State(LockKey::Scroll), 1 - before);
    keys.Toggle(LockKey::Scroll);
    EXPECT_EQ(keys.State(LockKey::Scroll), before);
}

TEST_F(X11LockKeysTest, LampsSavedDrivenAndRestored) {
    X11LockKeys keys;
    BeatLamps leds(keys);
    keys.Toggle(LockKey::Num);  // start from Num on, Caps as it is
    const int num = keys.State(LockKey::Num);
    const int caps = keys.State(LockKey::Caps);
    const int scroll = keys.State(LockKey::Scroll);
    leds.SaveLockStates();
    leds.DriveKeyboardLamps(true, 1 - num, 1 - caps, 1 - scroll);
    EXPECT_EQ(keys.State(LockKey::Num), 1 - num);
    EXPECT_EQ(keys.State(LockKey::Caps), 1 - caps);
    EXPECT_EQ(keys.State(LockKey::Scroll), 1 - scroll);
    leds.BeginFinalRestore();
    leds.RestoreLockStates();
    EXPECT_EQ(keys.State(LockKey::Num), num);
    EXPECT_EQ(keys.State(LockKey::Caps), caps);
    EXPECT_EQ(keys.State(LockKey::Scroll), scroll);
}

TEST(X11LockKeysWithoutDisplay, LeavesTheLampsAlone) {
    X11LockKeys keys(":4095");  // no server there
    EXPECT_FALSE(keys.Available());
    EXPECT_EQ(keys.State(LockKey::Caps), 0);
    keys.Toggle(LockKey::Caps);
    EXPECT_EQ(keys.Method(LockKey::Num), LockMethod::kUnavailable);
}

}  // namespace
}  // namespace orbilux
