// SPDX-License-Identifier: GPL-3.0-or-later
#include "hotkeys/shortcut_holds.h"

#include "hotkeys/key_repeat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orbilux {
namespace {

// One step of a script: the signals between two cycles, then the cycle's count for shortcut 1.
struct Step {
    std::string signals;  // 'A' Activated, 'D' Deactivated, in order
    bool counts;
};

struct Case {
    const char* what;
    std::vector<Step> steps;
};

TEST(ShortcutHoldsTest, StepsAsTheHotKeyDoes) {
    const Case cases[] = {
        {"a press counts in the next cycle only", {{"AD", true}, {"", false}, {"", false}}},
        {"an Activated never followed by Deactivated counts once",
         {{"A", true}, {"", false}, {"", false}, {"", false}}},
        {"once releases are seen, a hold counts in every cycle until its release",
         {{"AD", true}, {"A", true}, {"", true}, {"", true}, {"D", false}, {"", false}}},
        {"a release between cycles still leaves the press counted",
         {{"AD", true}, {"A", true}, {"D", false}, {"AD", true}, {"", false}}},
        {"two presses between two cycles count once", {{"ADAD", true}, {"", false}}},
        {"a second Activated during a hold keeps it",
         {{"AD", true}, {"A", true}, {"A", true}, {"", true}, {"D", false}}},
    };
    for (const Case& c : cases) {
        ShortcutHolds holds;
        for (size_t n = 0; n < c.steps.size(); ++n) {
            for (char s : c.steps[n].signals) {
                if (s == 'A') {
                    holds.Activated(1);
                } else {
                    holds.Deactivated(1);
                }
            }
            const ShortcutHolds::Counts counts = holds.BeginCycle();
            EXPECT_EQ(counts[1], c.steps[n].counts) << c.what << ", cycle " << n;
            EXPECT_FALSE(counts[0] || counts[2]) << c.what << ": another shortcut counted";
        }
    }
}

TEST(ShortcutHoldsTest, AHoldWhoseReleaseNeverComesEndsAfterTheLongestHold) {
    ShortcutHolds holds;
    holds.Activated(2);
    holds.Deactivated(2);
    ASSERT_TRUE(holds.BeginCycle()[2]);
    holds.Activated(2);
    int counted = 0;
    for (int n = 0; n < kMaxHeldCycles * 3; ++n) {
        counted += holds.BeginCycle()[2] ? 1 : 0;
    }
    EXPECT_EQ(counted, kMaxHeldCycles);
    // The lost release comes late; a new hold after it counts for its whole length again.
    holds.Deactivated(2);
    holds.Activated(2);
    for (int n = 0; n < kMaxHeldCycles; ++n) {
        EXPECT_TRUE(holds.BeginCycle()[2]) << "cycle " << n << " of the hold after the cut-off";
    }
    EXPECT_FALSE(holds.BeginCycle()[2]);
}

// The portal's signals through the hot keys' repeat, as the cycle steps on them: holds of 10 ms
// (both signals between two cycles), 100 ms, 300 ms and 1.5 s (2, 6 and 30 cycles of 50 ms).
TEST(ShortcutHoldsTest, AHoldStepsOnceUntilTheRepeatDelayThenEveryCycle) {
    struct Case {
        int cycles_down;
        int steps;
    };
    const Case cases[] = {{0, 1}, {2, 1}, {6, 1}, {30, 30 - KeyRepeat::kRepeatDelayCycles}};
    ShortcutHolds holds;
    KeyRepeat repeat;
    const auto steps_in_cycle = [&] {
        const ShortcutHolds::Counts down = holds.BeginCycle();
        return repeat.Step({down[0], down[1], down[2]}).f7 ? 1 : 0;
    };
    for (const Case& c : cases) {
        int steps = 0;
        holds.Activated(1);
        for (int n = 0; n < c.cycles_down; ++n) {
            steps += steps_in_cycle();
        }
        holds.Deactivated(1);
        for (int n = 0; n < 3; ++n) {
            steps += steps_in_cycle();
        }
        EXPECT_EQ(steps, c.steps) << c.cycles_down << " cycles held";
    }
}

TEST(ShortcutHoldsTest, IgnoresShortcutsItDoesNotKnow) {
    ShortcutHolds holds;
    holds.Activated(ShortcutHolds::kCount);
    holds.Deactivated(ShortcutHolds::kCount);
    const ShortcutHolds::Counts counts = holds.BeginCycle();
    EXPECT_EQ(counts, ShortcutHolds::Counts{});
    // The unknown release taught nothing: a lone Activated still counts once.
    holds.Activated(0);
    EXPECT_TRUE(holds.BeginCycle()[0]);
    EXPECT_FALSE(holds.BeginCycle()[0]);
}

}  // namespace
}  // namespace orbilux
