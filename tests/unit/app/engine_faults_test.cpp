// SPDX-License-Identifier: GPL-3.0-or-later
// Faults found by using the program: each case failed before its mend.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/engine.h"
#include "engine_fakes.h"
#include "model/control_ids.h"

namespace orbilux {
namespace {

using testing::Rig;
using testing::TempFolder;

std::vector<uint8_t> Commands(const SimulatedController& device) {
    return device.State().Commands();
}

TEST(EngineFaults, PresetChangeSendsTheNewBrightnessAndStep) {
    TempFolder dir;
    dir.Write("setting.dat", "VID = $1234\r\nPID = 42\r\nPreset = a\r\n");
    dir.Write("a.patt", "Bright = 11\r\nStep = 40\r\n");
    dir.Write("b.patt", "Bright = 15\r\nStep = 255\r\n");
    Rig rig;
    rig.Make(dir.path);
    rig.engine->StartUp(false);
    rig.Cycles(2);  // the settings of start-up are sent
    const int b = rig.board.ItemCount(ids::kPresetList) - 1;
    ASSERT_EQ(rig.board.ItemText(ids::kPresetList, b), "b");
    for (bool by_hot_key : {false, true}) {
        SCOPED_TRACE(by_hot_key ? "Shift+Alt+F6" : "preset list");
        rig.board.SetValue(ids::kPresetList, 0);  // back to "a"
        rig.engine->OnControlEvent(ids::kPresetList, ControlEvent::Changed);
        rig.Cycles(1);
        rig.device.ClearReports();
        if (by_hot_key) {
            rig.keys.Press({HotKey::Shift, HotKey::Alt, HotKey::F6});
            rig.Cycles(1);  // the hot key changes the preset at the end of this cycle
            rig.keys.ReleaseAll();
        } else {
            rig.board.SetValue(ids::kPresetList, b);
            rig.engine->OnControlEvent(ids::kPresetList, ControlEvent::Changed);
        }
        rig.device.ClearReports();
        rig.Cycles(1);
        EXPECT_EQ(Commands(rig.device).size(), 6u);
        EXPECT_EQ(rig.device.State().brightness, 15);
        EXPECT_EQ(rig.device.State().Step(), 255);
    }
}

TEST(EngineFaults, NextEffectKeyWithNoEffectsDoesNothing) {
    TempFolder dir;  // no effects file
    dir.Write("setting.dat", "Preset = p\r\n");
    dir.Write("p.patt", "EFFECT SDU = 3\r\n");
    Rig rig;
    rig.Make(dir.path);
    rig.engine->StartUp(false);
    const size_t boxes = rig.dialogs.ErrorCount();  // the start-up box
    rig.keys.Press({HotKey::Shift, HotKey::Alt, HotKey::F8});
    rig.Cycles(3);
    rig.keys.ReleaseAll();
    EXPECT_EQ(rig.dialogs.ErrorCount(), boxes);
    EXPECT_EQ(rig.engine->WithLock([](EngineState& s) { return s.values.effect_selection; }), 3);
    rig.engine->OnMenuItem(ids::kMenuExit);
    EXPECT_NE(dir.Read("p.patt").find("EFFECT SDU = 3\r\n"), std::string::npos)
        << dir.Read("p.patt");
}

TEST(EngineFaults, EmptyEffectListSelectionIsNeverSaved) {
    TempFolder dir;
    dir.Write("setting.dat", "Preset = p\r\n");
    dir.Write("p.patt", "EFFECT SDU = 2\r\n");
    Rig rig;
    rig.Make(dir.path);
    rig.engine->StartUp(false);
    rig.engine->WithLock([](EngineState& s) { return s.values.effect_selection = -1; });
    rig.engine->OnMenuItem(ids::kMenuExit);
    EXPECT_EQ(dir.Read("p.patt").find("EFFECT SDU = -1"), std::string::npos) << dir.Read("p.patt");
}

TEST(EngineFaults, ExitDuringStartUpWaitsUntilTheSettingsAreRead) {
    TempFolder dir;  // no effects file: start-up shows its error box
    dir.Write("setting.dat", "OUT1 = 5\r\nKEY_LED = 1\r\nPreset = p\r\n");
    dir.Write("p.patt", "Level = 42\r\nARU = 7\r\n");
    Rig rig;
    rig.Make(dir.path);
    // A signal that arrives while the box is open takes the menu's exit path.
    rig.dialogs.on_error = [&] { rig.engine->OnMenuItem(ids::kMenuExit); };
    rig.engine->StartUp(false);
    EXPECT_EQ(rig.engine->Stage(), Lifecycle::LoopEnded);
    EXPECT_EQ(rig.quits, 1);
    const std::string settings = dir.Read("setting.dat");
    EXPECT_NE(settings.find("OUT1 = 5\r\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("KEY_LED = 1\r\n"), std::string::npos) << settings;
    const std::string preset = dir.Read("p.patt");
    EXPECT_NE(preset.find("Level = 42\r\n"), std::string::npos) << preset;
    EXPECT_NE(preset.find("ARU = 7\r\n"), std::string::npos) << preset;
}

// An effects file that can no longer be read ends the effect that was playing: behind the error
// box the lamps go dark, whichever way the file became unreadable.
TEST(EngineFaults, UnreadableEffectsFileDarkensThePlayingEffect) {
    struct Case {
        const char* name;
        void (*spoil)(const std::string& path);
    };
    const Case cases[] = {
        {"removed", [](const std::string& path) { std::filesystem::remove(path); }},
        {"a folder in its place",
         [](const std::string& path) {
             std::filesystem::remove(path);
             std::filesystem::create_directory(path);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        dir.Write(
            "effect.sdu",
            "\r\nAll\r\n111111111111111111\r\n\r\nOdd\r\n101010101010101010\r\n\r\nRandom\r\n");
        Rig rig;
        rig.Make(dir.path);
        rig.engine->StartUp(false);
        Engine& e = *rig.engine;
        auto lit = [&] {
            return e.WithLock([](EngineState& en) {
                int n = 0;
                for (int ch = 1; ch <= kChannelCount; ++ch) {
                    n += en.bank.Entry(ch) != 0 ? 1 : 0;
                }
                return n;
            });
        };
        rig.board.SetValue(ids::kEffectList, 0);  // "All": every lamp on, in silence
        e.OnControlEvent(ids::kEffectList, ControlEvent::Changed);
        rig.Cycles(5);
        ASSERT_EQ(lit(), kChannelCount);

        c.spoil(dir.path + "/effect.sdu");
        e.OnControlEvent(ids::kEffectList, ControlEvent::Changed);  // read again
        EXPECT_EQ(rig.dialogs.ErrorCount(), 1u);
        rig.Cycles(5);
        EXPECT_EQ(lit(), 0);
    }
}

}  // namespace
}  // namespace orbilux
