// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/hot_keys.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "support/fake_key_state.h"

namespace orbilux {
namespace {

TEST(HotKeys, OnlyWithShiftAndAlt) {
    using H = HotKey;
    struct Case {
        std::set<HotKey> down;
        HotKeyPresses presses;
    };
    const Case cases[] = {
        {{H::Shift, H::Alt, H::F7}, {false, true, false}},
        {{H::Shift, H::Alt, H::F6, H::F8}, {true, false, true}},
        {{H::Shift, H::Alt, H::F6, H::F7, H::F8}, {true, true, true}},
        {{H::Shift, H::Alt}, {}},
        {{H::F6, H::F7, H::F8}, {}},
        {{H::Shift, H::F7}, {}},
        {{H::Alt, H::F7}, {}},
    };
    for (const Case& c : cases) {
        test::ScriptedKeys keys;
        for (HotKey k : c.down) {
            keys.Press(k);
        }
        EXPECT_EQ(ReadHotKeys(keys), c.presses);
        const bool both = c.down.count(H::Shift) && c.down.count(H::Alt);
        if (both) {
            EXPECT_EQ(keys.Asked(), (std::vector<HotKey>{H::Shift, H::Alt, H::F6, H::F7, H::F8}));
        } else {
            for (HotKey asked : keys.Asked()) {
                EXPECT_TRUE(asked == H::Shift || asked == H::Alt);
            }
        }
    }
}

// Each case: how many cycles in a row F7 is down, and how often it steps.
TEST(KeyRepeat, StepsOnceAtThePressAndEveryCycleOnlyAfterTheDelay) {
    struct Case {
        int cycles_down;
        int steps;
    };
    const int delay = KeyRepeat::kRepeatDelayCycles;
    const Case cases[] = {
        {1, 1},                            // a tap of 10 ms
        {2, 1},                            // 100 ms
        {6, 1},                            // 300 ms
        {delay + 1, 1},   {delay + 2, 2},  // held past 0.4 s: the first repeat
        {30, 30 - delay},                  // 1.5 s
    };
    for (const Case& c : cases) {
        KeyRepeat repeat;
        int steps = 0;
        for (int n = 0; n < c.cycles_down; ++n) {
            const HotKeyPresses step = repeat.Step({false, true, false});
            steps += step.f7 ? 1 : 0;
            EXPECT_FALSE(step.f6 || step.f8);
        }
        for (int n = 0; n < 3; ++n) {
            EXPECT_FALSE(repeat.Step({}).f7) << c.cycles_down << ": stepped after the release";
        }
        EXPECT_EQ(steps, c.steps) << c.cycles_down << " cycles down";
        // The next press starts afresh: it steps at once and waits the delay again.
        EXPECT_TRUE(repeat.Step({false, true, false}).f7);
        EXPECT_FALSE(repeat.Step({false, true, false}).f7);
    }
}

TEST(KeyRepeat, EachKeyHasItsOwnHold) {
    KeyRepeat repeat;
    EXPECT_EQ(repeat.Step({true, false, false}), (HotKeyPresses{true, false, false}));
    EXPECT_EQ(repeat.Step({true, true, false}), (HotKeyPresses{false, true, false}));
    for (int n = 0; n < KeyRepeat::kRepeatDelayCycles - 1; ++n) {
        repeat.Step({true, true, false});
    }
    // F6 is past its delay, F7 (pressed a cycle later) not yet.
    EXPECT_EQ(repeat.Step({true, true, true}), (HotKeyPresses{true, false, true}));
    EXPECT_EQ(repeat.Step({true, true, false}), (HotKeyPresses{true, true, false}));
}

}  // namespace
}  // namespace orbilux
