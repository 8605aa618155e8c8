// SPDX-License-Identifier: GPL-3.0-or-later
// The engine with the keyboard lamps of a Wayland session: the real LED-class backend on a folder
// tree standing for /sys/class/leds (the test machine's kernel has no LED class, no /dev/input and
// no uinput, so no real lamp can be lit here).
#include <gtest/gtest.h>

#include <algorithm>

#include "engine_fakes.h"
#include "model/control_ids.h"
#include "platform/linux/lamps/led_class_lamps.h"
#include "support/led_class_tree.h"
#include "support/other_user.h"
#include "support/real_files.h"
#include "text/builtin_texts.h"

namespace orbilux {
namespace {

using test_support::LedTree;
using test_support::RealFiles;
using test_support::RunUnprivileged;
using testing::Rig;
using testing::TempFolder;

constexpr double kLoud = 32767.0 * 0.316;  // a sine at about -13 dBFS RMS

// The lamps are on in setting.dat, the preset's Manual mode; all three beats are set in the first
// sound cycle after silence.
void StartAndLightAll(Rig& rig) {
    rig.engine->StartUp(false);
    rig.Cycles(1);  // silence: the peak holds fall to -1
    rig.audio.PlayTone(440, kLoud);
    rig.Cycles(1);
}

void WriteSettings(const TempFolder& dir) {
    dir.Write("setting.dat", "KEY_LED = 1\r\nPreset = p\r\n");
    dir.Write("p.patt", "EFFECT CMU = 1\r\nLevel = 35\r\n");
    dir.Write("effect.sdu", "\r\nAll\r\n111111111111111111\r\n");
}

void ExpectAsSaved(const LedTree& tree, const char* what) {
    EXPECT_EQ(tree.Brightness("input3::numlock"), "0") << what;
    EXPECT_EQ(tree.Trigger("input3::numlock"), "kbd-numlock") << what;
    EXPECT_EQ(tree.Brightness("input3::capslock"), "1") << what;
    EXPECT_EQ(tree.Trigger("input3::capslock"), "kbd-capslock") << what;
    EXPECT_EQ(tree.Brightness("input3::scrolllock"), "0") << what;
    EXPECT_EQ(tree.Trigger("input3::scrolllock"), "none") << what;
    EXPECT_EQ(tree.Brightness("input7::capslock"), "0") << what;
    EXPECT_EQ(tree.Trigger("input7::capslock"), "kbd-capslock") << what;
}

TEST(EngineLedClassLamps, FollowTheTonesAndArePutBackAtEitherExit) {
    struct Case {
        const char* what;
        bool close;  // the window's close, else the menu's Exit
    };
    for (const Case& c : {Case{"menu exit", false}, Case{"close", true}}) {
        TempFolder dir;
        WriteSettings(dir);
        LedTree tree;
        LedClassLamps lamps(RealFiles(), tree.Root());
        BeatLamps leds(lamps);
        Rig rig;
        rig.other_keyboard = &leds;
        rig.Make(dir.path);
        StartAndLightAll(rig);
        EXPECT_EQ(tree.Brightness("input3::numlock"), "1") << c.what;
        EXPECT_EQ(tree.Brightness("input3::capslock"), "1") << c.what;
        EXPECT_EQ(tree.Brightness("input7::capslock"), "255") << c.what;
        EXPECT_EQ(tree.Brightness("input3::scrolllock"), "1") << c.what;
        EXPECT_EQ(tree.Trigger("input3::numlock"), "none") << c.what;
        rig.Cycles(5);
        if (c.close) {
            rig.engine->OnCloseRequest();
        } else {
            rig.engine->OnMenuItem(ids::kMenuExit);
        }
        EXPECT_TRUE(rig.engine->LoopEnded()) << c.what;
        ExpectAsSaved(tree, c.what);
        const auto after_exit = tree.Snapshot();
        rig.Cycles(3);  // the worker no longer touches the lamps
        EXPECT_EQ(tree.Snapshot(), after_exit) << c.what;
        EXPECT_EQ(rig.board.Tooltip(ids::kKeyboardToggle), BuiltinText("ac39")) << c.what;
    }
}

TEST(EngineLedClassLamps, TheToggleGoingOffPutsThemBackAndOnAgainDrivesThem) {
    TempFolder dir;
    WriteSettings(dir);
    LedTree tree;
    LedClassLamps lamps(RealFiles(), tree.Root());
    BeatLamps leds(lamps);
    Rig rig;
    rig.other_keyboard = &leds;
    rig.Make(dir.path);
    StartAndLightAll(rig);
    ASSERT_EQ(tree.Brightness("input3::numlock"), "1");

    rig.board.SetValue(ids::kKeyboardToggle, 0);
    rig.engine->OnControlEvent(ids::kKeyboardToggle, ControlEvent::Clicked);
    ExpectAsSaved(tree, "toggle off");
    const auto off = tree.Snapshot();
    rig.audio.PlaySilence();
    rig.Cycles(3);
    rig.audio.PlayTone(440, kLoud);
    rig.Cycles(3);
    EXPECT_EQ(tree.Snapshot(), off);

    rig.board.SetValue(ids::kKeyboardToggle, 1);
    rig.engine->OnControlEvent(ids::kKeyboardToggle, ControlEvent::Clicked);
    rig.audio.PlaySilence();
    rig.Cycles(1);
    rig.audio.PlayTone(440, kLoud);
    rig.Cycles(1);
    EXPECT_EQ(tree.Brightness("input3::numlock"), "1");
    rig.engine->OnMenuItem(ids::kMenuExit);
    ExpectAsSaved(tree, "exit after on again");
}

// The lamps may be read, not written (the udev rule not in force): one log line at start, the
// Keys toggle's tooltip says why, no box, and the LED files stay as they are.
TEST(EngineLedClassLamps, UnwritableLampsGiveOneLogLineAndTheTooltip) {
    LedTree tree;
    tree.MakeReadOnly();
    const auto before = tree.Snapshot();
    const std::string root = tree.Root();
    EXPECT_TRUE(RunUnprivileged([&] {
        TempFolder dir;  // made by the user nobody, so the engine may write its files
        WriteSettings(dir);
        LedClassLamps lamps(RealFiles(), root);
        BeatLamps leds(lamps);
        Rig rig;
        rig.other_keyboard = &leds;
        rig.Make(dir.path);
        StartAndLightAll(rig);
        rig.Cycles(5);
        const std::string reason = root + "/input3::capslock/brightness: Permission denied";
        const std::string tooltip = std::string(BuiltinText("ac39")) + "\n" +
                                    std::string(BuiltinText("ac98")) + "\n" + reason;
        const bool tooltip_ok = rig.board.Tooltip(ids::kKeyboardToggle) == tooltip;
        const auto lines = std::count_if(
            rig.log_lines.begin(), rig.log_lines.end(),
            [](const std::string& line) { return line.find("lamps") != std::string::npos; });
        const std::string warning =
            "orbilux: warn: keyboard: the lamps cannot be driven: " + reason;
        const bool log_ok =
            lines == 1 &&
            std::any_of(rig.log_lines.begin(), rig.log_lines.end(), [&](const std::string& line) {
                return line.substr(0, line.find('\n')) == warning;
            });
        rig.engine->OnMenuItem(ids::kMenuExit);
        const bool saved = dir.Read("setting.dat").find("KEY_LED = 1") != std::string::npos;
        if (!tooltip_ok || !log_ok || !saved) {
            for (const std::string& line : rig.log_lines) {
                fprintf(stderr, "%s\n", line.c_str());
            }
            fprintf(stderr, "tooltip: %s\n", rig.board.Tooltip(ids::kKeyboardToggle).c_str());
        }
        return tooltip_ok && log_ok && saved && rig.dialogs.ErrorCount() == 0 &&
               rig.engine->LoopEnded();
    }));
    EXPECT_EQ(tree.Snapshot(), before);
}

}  // namespace
}  // namespace orbilux
