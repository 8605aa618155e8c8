// SPDX-License-Identifier: GPL-3.0-or-later
#include "hotkeys/held_keys.h"

#include <gtest/gtest.h>

namespace orbilux {
namespace {

constexpr size_t kF7 = 73;
constexpr size_t kLetterA = 38;  // no hot key

KeyCodeSet Codes(std::initializer_list<size_t> codes) {
    KeyCodeSet set;
    for (size_t c : codes) {
        set[c] = true;
    }
    return set;
}

// Ends `n` cycles without events; how many of them asked the server, answered "all up".
int QuietCycles(HeldKeys& keys, int n, const KeyCodeSet& server = {}) {
    int asked = 0;
    for (int i = 0; i < n; ++i) {
        if (keys.RecheckDue()) {
            ++asked;
            keys.Take(server);
        }
        (void)keys.EndCycle();
    }
    return asked;
}

TEST(HeldKeys, TapBetweenCyclesCountsInOneCycleAndAHoldUntilItsRelease) {
    HeldKeys keys;
    keys.Watch(Codes({kF7}));
    keys.Press(kF7);
    keys.Release(kF7);
    EXPECT_TRUE(keys.EndCycle()[kF7]);
    EXPECT_FALSE(keys.EndCycle()[kF7]);
    keys.Press(kF7);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(keys.EndCycle()[kF7]);
    }
    keys.Release(kF7);
    EXPECT_FALSE(keys.EndCycle()[kF7]);
}

// Shift and Alt go down just before a cycle ends, F7 and every release just after: the chord
// counts, whole, in the second cycle only (as a quick tap of Shift+Alt+F7 may fall).
TEST(HeldKeys, AChordSplitOverTwoCyclesCountsWholeInTheSecond) {
    constexpr size_t kShift = 50;
    constexpr size_t kAlt = 64;
    HeldKeys keys;
    keys.Watch(Codes({kShift, kAlt, kF7}));
    keys.Press(kShift);
    keys.Press(kAlt);
    const KeyCodeSet first = keys.EndCycle();
    EXPECT_TRUE(first[kShift] && first[kAlt]);
    EXPECT_FALSE(first[kF7]);
    keys.Press(kF7);
    keys.Release(kF7);
    keys.Release(kAlt);
    keys.Release(kShift);
    const KeyCodeSet second = keys.EndCycle();
    EXPECT_TRUE(second[kShift] && second[kAlt] && second[kF7]);
    EXPECT_EQ(keys.EndCycle(), KeyCodeSet{});
    // A key pressed alone counts alone: nothing released before it comes back.
    keys.Press(kLetterA);
    keys.Release(kLetterA);
    keys.Press(kF7);
    keys.Release(kF7);
    EXPECT_EQ(keys.EndCycle(), Codes({kLetterA, kF7}));
}

// The release never arrives: after a second of quiet the server is asked, and a key it reports up
// is up from that cycle on. While the key really is held, it is asked once a second, no more.
TEST(HeldKeys, AHoldWhoseReleaseIsLostEndsAtTheNextCheck) {
    HeldKeys keys;
    keys.Watch(Codes({kF7}));
    keys.Press(kF7);
    (void)keys.EndCycle();
    EXPECT_EQ(QuietCycles(keys, kRecheckCycles - 1, Codes({kF7})), 0);
    EXPECT_TRUE(keys.RecheckDue());
    EXPECT_EQ(QuietCycles(keys, 3 * kRecheckCycles, Codes({kF7})), 3);
    EXPECT_TRUE(keys.EndCycle()[kF7]);            // still held, as the server says
    (void)QuietCycles(keys, kRecheckCycles + 1);  // the server: all up
    EXPECT_FALSE(keys.EndCycle()[kF7]);
    EXPECT_FALSE(keys.RecheckDue());
    EXPECT_EQ(QuietCycles(keys, 5 * kRecheckCycles), 0);  // nothing held: never asked
}

TEST(HeldKeys, OnlyHeldHotKeysAreCheckedAndTheirEventsPutTheCheckOff) {
    HeldKeys keys;
    keys.Watch(Codes({kF7}));
    keys.Press(kLetterA);  // an ordinary key held for long is none of our business
    EXPECT_EQ(QuietCycles(keys, 3 * kRecheckCycles), 0);

    keys.Press(kF7);
    for (int i = 0; i < 3 * kRecheckCycles; ++i) {
        keys.Release(kF7);  // a hot key pressed again and again: its events are seen
        keys.Press(kF7);
        EXPECT_FALSE(keys.RecheckDue()) << i;
        (void)keys.EndCycle();
    }
    // Typing other keys does not vouch for a hot key whose release may be lost.
    for (int i = 0; i < kRecheckCycles; ++i) {
        keys.Press(kLetterA);
        keys.Release(kLetterA);
        (void)keys.EndCycle();
    }
    EXPECT_TRUE(keys.RecheckDue());
}

// A tap in the cycle of a check still counts: the server's answer replaces what is held, not what
// was pressed since the last cycle.
TEST(HeldKeys, TakeKeepsThePressesOfThisCycle) {
    HeldKeys keys;
    keys.Watch(Codes({kF7, kLetterA}));
    keys.Press(kF7);
    keys.Release(kF7);
    keys.Take({});
    EXPECT_TRUE(keys.EndCycle()[kF7]);
    keys.Take(Codes({kLetterA}));  // held already when we started
    EXPECT_TRUE(keys.EndCycle()[kLetterA]);
    keys.Press(999);  // out of range: ignored
    keys.Release(999);
    EXPECT_EQ(keys.EndCycle(), Codes({kLetterA}));
}

}  // namespace
}  // namespace orbilux
