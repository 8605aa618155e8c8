// SPDX-License-Identifier: GPL-3.0-or-later
#include "hotkeys/shortcut_holds.h"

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
    // A new press after it counts again.
    holds.Activated(2);
    EXPECT_TRUE(holds.BeginCycle()[2]);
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
