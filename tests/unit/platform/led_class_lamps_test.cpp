// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard lamps through the kernel's LED class, the real backend on a folder tree that stands
// for /sys/class/leds. This machine's kernel has no LED class, no /dev/input and no uinput, so no
// real lamp can be lit here: the tree holds the attribute files as the kernel names them, and what
// the backend wrote into them is what a keyboard would have been told.
#include "platform/linux/lamps/led_class_lamps.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "outputs/beat_lamps.h"
#include "support/led_class_tree.h"
#include "support/other_user.h"
#include "support/real_files.h"
#include "support/temp_folder.h"

namespace orbilux {
namespace {

using test_support::LedFiles;
using test_support::LedTree;
using test_support::RealFiles;
using test_support::RunUnprivileged;
using test_support::TempFolder;

namespace fs = std::filesystem;

TEST(LedClassNames, KeyboardLampsAndChosenTriggers) {
    struct NameCase {
        const char* name;
        bool lamp;
        LockKey key;
    };
    const NameCase names[] = {
        {"input3::numlock", true, LockKey::Num},
        {"input12::capslock", true, LockKey::Caps},
        {"input0::scrolllock", true, LockKey::Scroll},
        {"input3::kana", false, LockKey::Num},
        {"mmc0::", false, LockKey::Num},
        {"input::numlock", false, LockKey::Num},
        {"::numlock", false, LockKey::Num},
        {"inputnumlock", false, LockKey::Num},
        {"input3::numlock.old", false, LockKey::Num},
        {"inputX::numlock", false, LockKey::Num},
    };
    for (const NameCase& c : names) {
        LockKey key = LockKey::Scroll;
        EXPECT_EQ(KeyboardLampOf(c.name, key), c.lamp) << c.name;
        if (c.lamp) {
            EXPECT_EQ(key, c.key) << c.name;
        }
    }
    struct TriggerCase {
        const char* text;
        const char* chosen;
    };
    const TriggerCase triggers[] = {
        {"none kbd-scrolllock [kbd-numlock] kbd-capslock\n", "kbd-numlock"},
        {"[none] kbd-numlock\n", "none"},
        {"none timer\n", "none"},  // nothing chosen
        {"", "none"},
        {"none [] x", "none"},
        {"none [timer", "none"},
    };
    for (const TriggerCase& c : triggers) {
        EXPECT_EQ(ChosenTrigger(c.text), c.chosen) << c.text;
    }
}

TEST(LedClassLamps, SaveFindsEveryKeyboardsLampsAndWritesNothing) {
    LedTree tree;
    const auto before = tree.Snapshot();
    LedClassLamps lamps(RealFiles(), tree.Root());
    EXPECT_EQ(lamps.Status().access, LampAccess::NoLamps);  // before the first save
    lamps.Save();
    EXPECT_EQ(lamps.Status().access, LampAccess::Ok);
    EXPECT_EQ(lamps.Names(), (std::vector<std::string>{"input3::capslock", "input3::numlock",
                                                       "input3::scrolllock", "input7::capslock"}));
    EXPECT_EQ(tree.Snapshot(), before);
}

// Num Lock the low, Caps Lock the mid, Scroll Lock the high beat; lit is the LED's own
// max_brightness; a trigger is set to "none" once, before the LED is first driven.
TEST(LedClassLamps, LampsFollowTheThreeToneBeats) {
    LedTree tree;
    LedClassLamps lamps(RealFiles(), tree.Root());
    BeatLamps leds(lamps);
    leds.SaveLockStates();
    struct Step {
        int low, mid, high;
        const char *num, *caps, *caps7, *scroll;
    };
    const Step steps[] = {
        {1, 0, 0, "1", "0", "0", "0"},   {1, 1, 1, "1", "1", "255", "1"},
        {0, 1, 0, "0", "1", "255", "0"}, {0, 0, 1, "0", "0", "0", "1"},
        {0, 0, 0, "0", "0", "0", "0"},
    };
    for (const Step& s : steps) {
        leds.DriveKeyboardLamps(true, s.low, s.mid, s.high);
        EXPECT_EQ(tree.Brightness("input3::numlock"), s.num) << s.low << s.mid << s.high;
        EXPECT_EQ(tree.Brightness("input3::capslock"), s.caps) << s.low << s.mid << s.high;
        EXPECT_EQ(tree.Brightness("input7::capslock"), s.caps7) << s.low << s.mid << s.high;
        EXPECT_EQ(tree.Brightness("input3::scrolllock"), s.scroll) << s.low << s.mid << s.high;
        EXPECT_EQ(tree.Trigger("input3::numlock"), "none");
        EXPECT_EQ(tree.Trigger("input7::capslock"), "none");
    }
    // The Scroll Lock LED had no trigger: its trigger file was never written.
    EXPECT_EQ(tree.Read("input3::scrolllock", "trigger"), "[none] kbd-scrolllock kbd-numlock\n");
    EXPECT_EQ(tree.Read("input3::kana", "brightness"), "0\n");
    EXPECT_EQ(tree.Read("mmc0::", "trigger"), "none [mmc0]\n");
    // The output off: the lamps are left as they are.
    leds.DriveKeyboardLamps(false, 1, 1, 1);
    EXPECT_EQ(tree.Brightness("input3::numlock"), "0");
}

// The toggle going off and either exit put each LED's brightness and trigger back; an exit
// after a run that never drove the lamps writes nothing at all.
TEST(LedClassLamps, BrightnessAndTriggerPutBackWhenTheToggleGoesOffAndAtExit) {
    struct Case {
        const char* what;
        bool drive;
        bool exit;  // RestoreAtExit, else RestoreLockStates (the toggle off)
    };
    const Case cases[] = {
        {"toggle off", true, false},
        {"exit", true, true},
        {"exit, never driven", false, true},
    };
    for (const Case& c : cases) {
        LedTree tree;
        const auto before = tree.Snapshot();
        LedClassLamps lamps(RealFiles(), tree.Root());
        BeatLamps leds(lamps);
        leds.SaveLockStates();
        if (c.drive) {
            leds.DriveKeyboardLamps(true, 1, 0, 1);
            leds.DriveKeyboardLamps(true, 1, 0, 1);
            leds.DriveKeyboardLamps(true, 0, 0, 1);
            ASSERT_NE(tree.Snapshot(), before) << c.what;
        }
        if (c.exit) {
            leds.RestoreAtExit();
        } else {
            leds.RestoreLockStates();
        }
        if (!c.drive) {
            EXPECT_EQ(tree.Snapshot(), before) << c.what;
            continue;
        }
        EXPECT_EQ(tree.Brightness("input3::numlock"), "0") << c.what;
        EXPECT_EQ(tree.Trigger("input3::numlock"), "kbd-numlock") << c.what;
        EXPECT_EQ(tree.Brightness("input3::capslock"), "1") << c.what;
        EXPECT_EQ(tree.Trigger("input3::capslock"), "kbd-capslock") << c.what;
        EXPECT_EQ(tree.Brightness("input7::capslock"), "0") << c.what;
        EXPECT_EQ(tree.Trigger("input7::capslock"), "kbd-capslock") << c.what;
        EXPECT_EQ(tree.Brightness("input3::scrolllock"), "0") << c.what;
        EXPECT_EQ(tree.Trigger("input3::scrolllock"), "none") << c.what;
        // After the exit's restore a late cycle changes nothing; after the toggle's, the next
        // drive starts again.
        const auto restored = tree.Snapshot();
        leds.DriveKeyboardLamps(true, 1, 1, 1);
        EXPECT_EQ(tree.Snapshot() == restored, c.exit) << c.what;
    }
}

// Switched on again while still driven (a second save): what is put back is still what the user
// had, not the program's own lamps.
TEST(LedClassLamps, ASaveWhileDrivenKeepsWhatWasSavedBefore) {
    LedTree tree;
    LedClassLamps lamps(RealFiles(), tree.Root());
    BeatLamps leds(lamps);
    leds.SaveLockStates();
    leds.DriveKeyboardLamps(true, 1, 0, 1);
    leds.SaveLockStates();
    leds.DriveKeyboardLamps(true, 1, 1, 1);
    leds.RestoreLockStates();
    EXPECT_EQ(tree.Brightness("input3::numlock"), "0");
    EXPECT_EQ(tree.Trigger("input3::numlock"), "kbd-numlock");
    EXPECT_EQ(tree.Brightness("input3::capslock"), "1");
    EXPECT_EQ(tree.Trigger("input3::capslock"), "kbd-capslock");
}

// Switched off, a lamp changed by the user, switched on and off again: what goes back is the
// user's new state, not the one saved the first time.
TEST(LedClassLamps, EachSwitchOnSavesAfresh) {
    LedTree tree;
    LedClassLamps lamps(RealFiles(), tree.Root());
    BeatLamps leds(lamps);
    leds.SaveLockStates();
    leds.DriveKeyboardLamps(true, 1, 1, 1);
    leds.RestoreLockStates();
    tree.Add({"input3::numlock", "1\n", "1\n", "none [kbd-capslock]\n"});
    leds.SaveLockStates();
    leds.DriveKeyboardLamps(true, 0, 0, 0);
    leds.RestoreLockStates();
    EXPECT_EQ(tree.Brightness("input3::numlock"), "1");
    EXPECT_EQ(tree.Trigger("input3::numlock"), "kbd-capslock");
}

// A run that ends without its restore (killed, crashed) leaves its saved state in a file of its
// own; the next run puts it back before anything else, and a clean restore leaves no file.
TEST(LedClassLamps, ARunEndedWithoutRestoreIsPutBackByTheNext) {
    TempFolder runtime;
    const std::string saved = runtime.PathOf("orbilux-lamps.saved");
    LedTree tree;
    const auto before = tree.Snapshot();
    {
        LedClassLamps lamps(RealFiles(), tree.Root(), saved);
        EXPECT_FALSE(lamps.PutBackLeftState());
        BeatLamps leds(lamps);
        leds.SaveLockStates();
        EXPECT_FALSE(fs::exists(saved)) << "written before any drive";
        leds.DriveKeyboardLamps(true, 1, 1, 1);
        ASSERT_TRUE(fs::exists(saved));
        EXPECT_EQ(tree.Trigger("input3::numlock"), "none");
    }  // killed: no restore
    LedClassLamps next(RealFiles(), tree.Root(), saved);
    EXPECT_TRUE(next.PutBackLeftState());
    EXPECT_FALSE(fs::exists(saved));
    EXPECT_EQ(tree.Trigger("input3::numlock"), "kbd-numlock");
    EXPECT_EQ(tree.Brightness("input3::numlock"), "0");
    EXPECT_EQ(tree.Trigger("input3::capslock"), "kbd-capslock");
    EXPECT_EQ(tree.Brightness("input3::capslock"), "1");
    EXPECT_EQ(tree.Trigger("input7::capslock"), "kbd-capslock");

    BeatLamps leds(next);
    leds.SaveLockStates();
    leds.DriveKeyboardLamps(true, 1, 0, 1);
    leds.RestoreAtExit();
    EXPECT_FALSE(fs::exists(saved)) << "left after a clean restore";
    EXPECT_EQ(tree.Trigger("input3::numlock"), "kbd-numlock");
}

TEST(LedClassLamps, SavedStateFileReadsBackOnlyKeyboardLampsAndPlainValues) {
    const std::vector<SavedLed> leds = {{"input3::numlock", "0", "kbd-numlock"},
                                        {"input12::scrolllock", "255", "none"}};
    EXPECT_EQ(EncodeSavedLeds(leds),
              "input3::numlock\t0\tkbd-numlock\ninput12::scrolllock\t255\tnone\n");
    EXPECT_EQ(DecodeSavedLeds(EncodeSavedLeds(leds)), leds);
    const std::string bad =
        "../../etc::numlock\t1\tnone\n"  // not a lamp's name
        "input3::capslock\tx\tnone\n"    // not a number
        "input3::capslock\t1\tkbd capslock\n"
        "input3::capslock\t1\t\n"
        "input3::capslock\t1\n"
        "input4::numlock\t1\ttimer\n"
        "input5::numlock\t1\tcut";  // no line end: written halfway
    EXPECT_EQ(DecodeSavedLeds(bad), (std::vector<SavedLed>{{"input4::numlock", "1", "timer"}}));
}

TEST(LedClassLamps, AKeyboardPluggedInIsDrivenFromTheNextSave) {
    LedTree tree;
    LedClassLamps lamps(RealFiles(), tree.Root());
    BeatLamps leds(lamps);
    leds.SaveLockStates();
    tree.Add({"input9::numlock", "0\n", "1\n", "none [kbd-numlock]\n"});
    leds.DriveKeyboardLamps(true, 1, 0, 0);
    EXPECT_EQ(tree.Brightness("input9::numlock"), "0\n");
    leds.RestoreLockStates();
    leds.SaveLockStates();
    leds.DriveKeyboardLamps(true, 1, 0, 0);
    EXPECT_EQ(tree.Brightness("input9::numlock"), "1");
    EXPECT_EQ(tree.Brightness("input3::numlock"), "1");
}

TEST(LedClassLamps, NoClassOrNoKeyboardLampsIsToldApart) {
    TempFolder empty;
    fs::create_directory(empty.PathOf("mmc0::"));  // a disk LED only
    struct Case {
        const char* what;
        std::string root;
        const char* reason;
    };
    const Case cases[] = {
        {"no such folder", empty.PathOf("missing"), "no LED class at "},
        {"no keyboard LEDs", empty.path().string(), "no keyboard lamps in "},
    };
    for (const Case& c : cases) {
        LedClassLamps lamps(RealFiles(), c.root);
        BeatLamps leds(lamps);
        leds.SaveLockStates();
        const LampStatus status = leds.Status();
        EXPECT_EQ(status.access, LampAccess::NoLamps) << c.what;
        EXPECT_EQ(status.reason, c.reason + c.root) << c.what;
        leds.DriveKeyboardLamps(true, 1, 1, 1);
        leds.RestoreAtExit();
    }
}

// As a user who may read the LED files but not write them (the udev rule not in force): the
// lamps are refused at the save with the file and the system's reason, and nothing is written.
TEST(LedClassLamps, AReadOnlyTreeIsDeniedAndLeftAlone) {
    LedTree tree;
    tree.MakeReadOnly();
    const auto before = tree.Snapshot();
    const std::string root = tree.Root();
    EXPECT_TRUE(RunUnprivileged([&] {
        LedClassLamps lamps(RealFiles(), root);
        BeatLamps leds(lamps);
        leds.SaveLockStates();
        leds.DriveKeyboardLamps(true, 1, 1, 1);
        leds.RestoreLockStates();
        leds.DriveKeyboardLamps(true, 1, 0, 1);
        leds.RestoreAtExit();
        const LampStatus status = leds.Status();
        return status.access == LampAccess::Denied &&
               status.reason == root + "/input3::capslock/brightness: Permission denied" &&
               lamps.Names().empty();
    }));
    EXPECT_EQ(tree.Snapshot(), before);
}

}  // namespace
}  // namespace orbilux
