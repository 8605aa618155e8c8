// SPDX-License-Identifier: GPL-3.0-or-later
#include "outputs/beat_lamps.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "support/fake_lock_keys.h"

namespace orbilux {
namespace {

using test::FakeLockKeys;

TEST(BeatLamps, SetLockLampTogglesOnlyOnDifference) {
    struct Case {
        char letter;
        int state;
        std::array<int, 3> before, after;
        const char* toggles;
    };
    const Case cases[] = {
        {'n', 1, {0, 0, 0}, {1, 0, 0}, "N"}, {'N', 1, {0, 0, 0}, {1, 0, 0}, "N"},
        {'c', 1, {0, 0, 0}, {0, 1, 0}, "C"}, {'C', 0, {0, 1, 0}, {0, 0, 0}, "C"},
        {'s', 1, {0, 0, 0}, {0, 0, 1}, "S"}, {'S', 1, {0, 0, 1}, {0, 0, 1}, ""},
        {'n', 0, {0, 1, 1}, {0, 1, 1}, ""},  {'x', 1, {0, 0, 0}, {0, 0, 0}, ""},
    };
    for (const Case& c : cases) {
        FakeLockKeys keys;
        keys.Set(c.before[0], c.before[1], c.before[2]);
        BeatLamps leds(keys);
        leds.SetLockLamp(c.letter, c.state);
        EXPECT_EQ(keys.Locks(), c.after) << c.letter << c.state;
        EXPECT_EQ(keys.Toggles(), c.toggles) << c.letter << c.state;
    }
}

TEST(BeatLamps, DriveFollowsTheToneFlagsInOrder) {
    FakeLockKeys keys;
    BeatLamps leds(keys);
    leds.DriveKeyboardLamps(true, 1, 1, 1);
    EXPECT_EQ(keys.Log(), "nNcCsS");
    EXPECT_EQ(keys.Locks(), (std::array<int, 3>{1, 1, 1}));
    keys.ClearLog();
    leds.DriveKeyboardLamps(true, 0, 1, 0);
    EXPECT_EQ(keys.Toggles(), "NS");
    keys.ClearLog();
    leds.DriveKeyboardLamps(false, 1, 0, 1);
    EXPECT_EQ(keys.Log(), "");  // output off: the lamps are not even read
}

TEST(BeatLamps, HeldLockDoesNotFlipEveryCycle) {
    FakeLockKeys keys;
    BeatLamps leds(keys);
    keys.UserPress(LockKey::Caps);  // held down from here on
    for (int cycle = 0; cycle < 20; ++cycle) {
        leds.DriveKeyboardLamps(true, 0, 0, 0);
    }
    EXPECT_EQ(keys.Toggles(), "C");
    EXPECT_EQ(keys.Locks(), (std::array<int, 3>{0, 0, 0}));
}

// Each read and toggle is a round trip to the X server: steady flags cost nothing after the
// first drive, and only the lamp whose flag changed is read again.
TEST(BeatLamps, DriveReadsOnlyLampsWhoseFlagChanged) {
    FakeLockKeys keys;
    BeatLamps leds(keys);
    struct Step {
        int n, c, s;
        const char* log;
    };
    const Step steps[] = {
        {1, 0, 1, "nNcsS"}, {1, 0, 1, ""},   {1, 0, 1, ""},
        {1, 1, 1, "cC"},    {0, 1, 1, "nN"}, {0, 1, 1, ""},
    };
    for (const Step& st : steps) {
        keys.ClearLog();
        leds.DriveKeyboardLamps(true, st.n, st.c, st.s);
        EXPECT_EQ(keys.Log(), st.log) << st.n << st.c << st.s;
    }
    // After a save (the output switched on again) every lamp is read afresh.
    leds.SaveLockStates();
    keys.ClearLog();
    leds.DriveKeyboardLamps(true, 0, 1, 1);
    EXPECT_EQ(keys.Log(), "ncs");
}

TEST(BeatLamps, SaveDriveRestore) {
    FakeLockKeys keys;
    keys.Set(1, 0, 1);
    BeatLamps leds(keys);
    leds.SaveLockStates();
    EXPECT_EQ(keys.Log(), "cns");  // Caps, Num, Scroll
    EXPECT_EQ(leds.SavedNum(), 1);
    EXPECT_EQ(leds.SavedCaps(), 0);
    EXPECT_EQ(leds.SavedScroll(), 1);

    leds.DriveKeyboardLamps(true, 0, 1, 0);
    keys.UserPress(LockKey::Scroll);  // the user changes a lock meanwhile
    keys.ClearLog();
    leds.RestoreLockStates();
    EXPECT_EQ(keys.Locks(), (std::array<int, 3>{1, 0, 1}));
    EXPECT_EQ(keys.Log(), "nNcCs");  // n, c, s; Scroll is already back by the user's press

    // Switching the output on again saves the present states.
    keys.Set(0, 1, 0);
    leds.SaveLockStates();
    leds.DriveKeyboardLamps(true, 1, 0, 1);
    leds.RestoreLockStates();
    EXPECT_EQ(keys.Locks(), (std::array<int, 3>{0, 1, 0}));
}

// The worker read the switch still on, then the handler switched the output off and restored:
// the drive asked for before the restore must not undo it.
TEST(BeatLamps, ADriveAskedForBeforeASaveOrRestoreDoesNothing) {
    FakeLockKeys keys;
    BeatLamps leds(keys);
    leds.SaveLockStates();
    const uint64_t before_restore = leds.Generation();
    leds.DriveIfCurrent(before_restore, true, 1, 0, 0);
    EXPECT_EQ(keys.Locks(), (std::array<int, 3>{1, 0, 0}));
    leds.RestoreLockStates();
    leds.DriveIfCurrent(before_restore, true, 1, 1, 1);
    EXPECT_EQ(keys.Locks(), (std::array<int, 3>{0, 0, 0}));
    const uint64_t before_save = leds.Generation();
    leds.SaveLockStates();
    leds.DriveIfCurrent(before_save, true, 0, 1, 0);
    EXPECT_EQ(keys.Locks(), (std::array<int, 3>{0, 0, 0}));
    leds.DriveIfCurrent(leds.Generation(), true, 0, 1, 0);
    EXPECT_EQ(keys.Locks(), (std::array<int, 3>{0, 1, 0}));
}

TEST(BeatLamps, NoDriveAfterTheFinalRestoreBegins) {
    FakeLockKeys keys;
    BeatLamps leds(keys);
    leds.SaveLockStates();
    leds.BeginFinalRestore();
    leds.DriveKeyboardLamps(true, 1, 1, 1);
    EXPECT_EQ(keys.Toggles(), "");
    keys.UserPress(LockKey::Num);
    leds.RestoreLockStates();
    EXPECT_EQ(keys.Locks(), (std::array<int, 3>{0, 0, 0}));
}

TEST(BeatLamps, FinalRestoreIsTheLastChangeWhileTheWorkerDrives) {
    FakeLockKeys keys;
    BeatLamps leds(keys);
    leds.SaveLockStates();
    std::atomic<bool> stop{false};
    std::atomic<int> cycles{0};
    std::thread worker([&] {
        for (int i = 0; !stop.load(); ++i) {
            leds.DriveKeyboardLamps(true, i & 1, (i >> 1) & 1, 1);
            cycles.fetch_add(1);
        }
    });
    while (cycles.load() < 50) {
        std::this_thread::yield();
    }
    leds.BeginFinalRestore();
    leds.RestoreLockStates();
    const std::string after_restore = keys.Toggles();
    const int seen = cycles.load();
    while (cycles.load() < seen + 50) {
        std::this_thread::yield();
    }
    stop = true;
    worker.join();
    EXPECT_EQ(keys.Toggles(), after_restore);
    EXPECT_EQ(keys.Locks(), (std::array<int, 3>{0, 0, 0}));
}

// The exit puts the locks back only when the program itself drove them: a Caps Lock the user
// turned on while the output stayed off is left on.
TEST(BeatLamps, ExitRestoresOnlyWhatTheOutputChanged) {
    struct Case {
        const char* name;
        bool drive;  // the output was on for a cycle
        std::array<int, 3> after_exit;
    };
    const Case cases[] = {
        {"never on: the user's Caps Lock stays", false, {0, 1, 0}},
        {"on once: back to the saved states", true, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        test::FakeLockKeys keys;
        BeatLamps leds(keys);
        leds.SaveLockStates();  // start-up: all off
        if (c.drive) {
            leds.DriveKeyboardLamps(true, 1, 0, 1);
            leds.DriveKeyboardLamps(false, 0, 0, 0);
        }
        leds.DriveKeyboardLamps(false, 1, 1, 1);  // off: no drive
        keys.UserPress(LockKey::Caps);
        leds.RestoreAtExit();
        EXPECT_EQ(keys.Locks(), c.after_exit) << c.name;
        leds.DriveKeyboardLamps(true, 1, 1, 1);  // a late cycle changes nothing
        EXPECT_EQ(keys.Locks(), c.after_exit) << c.name;
    }
}

}  // namespace
}  // namespace orbilux
