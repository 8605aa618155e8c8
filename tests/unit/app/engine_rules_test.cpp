// SPDX-License-Identifier: GPL-3.0-or-later
// Rules of the cycle, start-up and the handlers that show only when the whole engine runs: the
// hot keys' wrap, the effect during sound, the thresholds at start-up and after sound, the bars,
// the language change and the worker's own preference file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/engine.h"
#include "engine_fakes.h"
#include "model/control_ids.h"

namespace orbilux {
namespace {

using testing::Rig;
using testing::TempFolder;

constexpr double kLoud = 32767.0 * 0.316;  // a sine at about -13 dBFS RMS

std::string Thresholds(int value) {
    std::string s;
    for (int n = 1; n <= 18; ++n) {
        s += "fr" + std::to_string(n) + " = " + std::to_string(value) + "\r\n";
    }
    return s;
}

std::vector<int> ThresholdValues(const ControlBoard& board) {
    std::vector<int> v;
    for (int n = 1; n <= 18; ++n) {
        v.push_back(board.Value(ids::ThresholdBarId(n)));
    }
    return v;
}

uint32_t Pixel(const IndicatorPicture& p, int row) {
    return p[static_cast<size_t>(row * kIndicatorWidth + 3)];
}

TEST(EngineRules, HotKeysStepThroughEveryItemAndWrapFromTheLast) {
    TempFolder dir;
    for (const char* p : {"A", "B", "C"}) {
        dir.Write(std::string(p) + ".patt", "EFFECT CMU = 0\r\n");
    }
    dir.Write("setting.dat", "Preset = A\r\n");
    dir.Write("effect.sdu", "\r\nOne\r\n1\r\n\r\nTwo\r\n01\r\n\r\nThree\r\n001\r\n\r\nRandom\r\n");
    struct Case {
        HotKey key;
        int list;
    };
    for (const Case c : {Case{HotKey::F6, ids::kPresetList}, Case{HotKey::F8, ids::kEffectList}}) {
        Rig rig;
        rig.Make(dir.path);
        rig.engine->StartUp(false);
        const int count = rig.board.ItemCount(c.list);
        const int first = rig.board.Value(c.list);
        ASSERT_GE(count, 3);
        ASSERT_GE(first, 0);
        for (int step = 1; step <= 2 * count; ++step) {
            rig.keys.Press({HotKey::Shift, HotKey::Alt, c.key});
            rig.Cycles(1);
            rig.keys.ReleaseAll();
            rig.Cycles(1);
            const int expected = (first + step) % count;
            ASSERT_EQ(rig.board.Value(c.list), expected) << "list " << c.list << " step " << step;
            const auto [preset, effect] = rig.engine->WithLock([](EngineState& s) {
                return std::make_pair(s.values.preset_name, s.values.effect_selection);
            });
            if (c.key == HotKey::F6) {
                EXPECT_EQ(preset, rig.board.Items(c.list)[static_cast<size_t>(expected)]);
            } else {
                EXPECT_EQ(effect, expected);
            }
        }
    }
}

TEST(EngineRules, DuringSoundOnlyModeNonePlaysTheEffect) {
    TempFolder dir;
    dir.Write("effect.sdu", "\r\nRun\r\nspeed=0\r\n100000000000000000\r\n010000000000000000\r\n");
    dir.Write("setting.dat", "Preset = p\r\n");
    for (int mode = 0; mode <= 5; ++mode) {
        dir.Write("p.patt", "Level = 35\r\nEFFECT CMU = " + std::to_string(mode) + "\r\n");
        Rig rig;
        rig.Make(dir.path);
        rig.audio.PlayTone(440, kLoud);
        rig.engine->StartUp(false);
        std::vector<size_t> positions;
        for (int cycle = 0; cycle < 4; ++cycle) {
            rig.Cycles(1);
            positions.push_back(rig.engine->WithLock([](EngineState& s) {
                EXPECT_FALSE(s.analyzer.Silent());
                return s.frames.position;
            }));
        }
        // After a load the position is on the last line; each step reads the next one.
        const std::vector<size_t> playing{0, 1, 0, 1};
        const std::vector<size_t> standing{1, 1, 1, 1};
        EXPECT_EQ(positions, mode == 0 ? playing : standing) << "mode " << mode;
    }
}

TEST(EngineRules, StartUpZeroesTheThresholdsInModesNoneAutoAndRandomOnly) {
    TempFolder dir;
    dir.Write("setting.dat", "Preset = p\r\n" + Thresholds(7));
    for (int mode = 0; mode <= 5; ++mode) {
        dir.Write("p.patt", "EFFECT CMU = " + std::to_string(mode) + "\r\n");
        Rig rig;
        rig.Make(dir.path);
        rig.engine->StartUp(false);
        const bool zeroed = mode == 0 || mode == 2 || mode == 3;
        EXPECT_EQ(ThresholdValues(rig.board), std::vector<int>(18, zeroed ? 0 : 7))
            << "mode " << mode;
    }
}

TEST(EngineRules, OnlyTheFirstSilentCycleAfterSoundZeroesThresholdsAndRedrawsBars) {
    TempFolder dir;
    // One lamp, held five cycles after the cycle that reads it.
    dir.Write("effect.sdu", "\r\nOne\r\nspeed=5\r\n100000000000000000\r\n");
    dir.Write("p.patt", "Level = 35\r\nEFFECT CMU = 2\r\n");
    dir.Write("setting.dat", "Preset = p\r\n");
    Rig rig;
    rig.Make(dir.path);
    rig.audio.PlayTone(440, kLoud);
    rig.engine->StartUp(false);
    rig.Cycles(10);
    rig.audio.PlaySilence();
    rig.Cycles(1);
    EXPECT_EQ(ThresholdValues(rig.board), std::vector<int>(18, 0));
    // The user sets them meanwhile; later silent cycles leave them alone.
    rig.engine->OnControlEvent(ids::kMidThresholdButton, ControlEvent::Clicked);
    int lit_at = 0;
    for (int cycle = 2; cycle <= 30 && lit_at == 0; ++cycle) {
        rig.Cycles(1);
        if (rig.engine->WithLock([](EngineState& s) { return s.bank.Entry(1); }) == 1) {
            lit_at = cycle;
        }
    }
    ASSERT_EQ(lit_at, 20) << "the effect starts on the twentieth silent cycle";
    // While the line is held, indicator 1 keeps its own lit lamp: no silent cycle shows the
    // canvas (last drawn for channel 18, dark) in every indicator again.
    for (int hold = 1; hold <= 5; ++hold) {
        rig.Cycles(1);
        EXPECT_EQ(Pixel(rig.canvas.Shown(1), 7), rig.canvas.colors.lamps[1]) << "hold " << hold;
        EXPECT_EQ(Pixel(rig.canvas.Shown(1), 17), rig.canvas.colors.br_led) << "hold " << hold;
    }
    EXPECT_EQ(ThresholdValues(rig.board), std::vector<int>(18, 20));
}

TEST(EngineRules, BandBarsClampTheSharedLevelsAtThirty) {
    TempFolder dir;
    dir.Write("p.patt", "Level = 35\r\nEFFECT CMU = 3\r\n");
    dir.Write("setting.dat", "Preset = p\r\n");
    Rig rig;
    rig.Make(dir.path);
    rig.audio.PlayTone(440, kLoud);
    rig.engine->StartUp(false);
    // The Random mode's draws are the band levels: R first, then one per band.
    const std::vector<int> draws{29, 30, 31, 32, 35, 39, 40, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    rig.random.script = {13};
    rig.random.script.insert(rig.random.script.end(), draws.begin(), draws.end());
    rig.Cycles(1);
    const IndicatorColors& colors = rig.canvas.colors;
    for (size_t b = 0; b < draws.size(); ++b) {
        const float stored =
            rig.engine->WithLock([b](EngineState& s) { return s.analyzer.bands[b]; });
        EXPECT_EQ(stored, static_cast<float>(std::min(draws[b], 30))) << "band " << b;
        const IndicatorPicture shown = rig.canvas.Shown(static_cast<int>(b) + 1);
        // A full bar fills rows 20..79 and never reaches the lamp's frame above it.
        EXPECT_EQ(Pixel(shown, 18), colors.br_led) << "band " << b;
        EXPECT_EQ(Pixel(shown, 19), colors.br_led) << "band " << b;
    }
}

// English and Russian names of the same three effects, and the random choice.
constexpr const char* kTwoLanguageEffects =
    "English\r\nOne\r\nRussian\r\nOdin\r\n100000000000000000\r\n"
    "English\r\nTwo\r\nRussian\r\nDva\r\n010000000000000000\r\n"
    "English\r\nThree\r\nRussian\r\nTri\r\n001000000000000000\r\n000100000000000000\r\n"
    "English\r\nRandom\r\nRussian\r\nSluchaino\r\n";

struct LanguageRig {
    TempFolder dir;
    Rig rig;
    LanguageRig() {
        dir.Write("English.lng", "[MainWin]\r\nac7 = Exit\r\n");
        dir.Write("Russian.lng", "[MainWin]\r\nac7 = Vyhod\r\n");
        dir.Write("effect.sdu", kTwoLanguageEffects);
        dir.Write("setting.dat", "Language = English\r\n");
        rig.Make(dir.path);
        rig.engine->StartUp(false);
    }
    int IndexOf(const std::string& language) const {
        const std::vector<std::string> items = rig.board.Items(ids::kLanguageList);
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i] == language) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    void Choose(const std::string& language) {
        rig.board.SetValue(ids::kLanguageList, IndexOf(language));
        rig.engine->OnControlEvent(ids::kLanguageList, ControlEvent::Changed);
    }
    std::string ExitText() const { return rig.engine->CurrentMenuTexts().exit; }
};

TEST(EngineRules, OnlyANewLanguageSelectionReloads) {
    LanguageRig l;
    ASSERT_EQ(l.ExitText(), "Exit");
    const struct {
        const char* choice;
        bool reloads;
        const char* exit;
    } steps[] = {
        {"English", false, "Exit"},
        {"Russian", true, "Vyhod"},
        {"Russian", false, "Vyhod"},
        {"English", true, "Exit"},
    };
    for (const auto& step : steps) {
        std::filesystem::remove(l.dir.path + "/setting.dat");
        const int rebuilds = l.rig.windows.rebuilds;
        l.Choose(step.choice);
        ASSERT_TRUE(l.rig.engine->WaitForFiles());
        EXPECT_EQ(l.dir.Exists("setting.dat"), step.reloads) << step.choice;
        EXPECT_EQ(l.rig.windows.rebuilds - rebuilds, step.reloads ? 1 : 0) << step.choice;
        EXPECT_EQ(l.ExitText(), step.exit) << step.choice;
    }
}

TEST(EngineRules, ALanguageChangeKeepsTheChosenEffectSelectedAndPlaying) {
    LanguageRig l;
    l.rig.board.SetValue(ids::kEffectList, 2);
    l.rig.engine->OnControlEvent(ids::kEffectList, ControlEvent::Changed);
    l.rig.Cycles(1);  // silent: "Three" shows its first line
    const size_t position =
        l.rig.engine->WithLock([](EngineState& s) { return s.frames.position; });
    l.Choose("Russian");
    EXPECT_EQ(l.rig.board.Items(ids::kEffectList),
              (std::vector<std::string>{"Odin", "Dva", "Tri", "Sluchaino"}));
    EXPECT_EQ(l.rig.board.Value(ids::kEffectList), 2);
    EXPECT_EQ(l.rig.board.Text(ids::kEffectList), "Tri");
    l.rig.engine->WithLock([position](EngineState& s) {
        EXPECT_EQ(s.values.effect_selection, 2);
        EXPECT_EQ(s.frames.frames,
                  (std::vector<std::string>{"001000000000000000", "000100000000000000"}));
        EXPECT_EQ(s.frames.position, position) << "the effect was loaded again";
        return 0;
    });
}

// The worker reads and writes settings through a preference file of its own, never through the
// user-interface thread's: the cycle runs here on a thread other than the one that started up.
TEST(EngineRules, TheWorkersSettingsGoThroughItsOwnPreferenceFile) {
    const struct {
        const char* what;
        int start_mode;
        HotKey key;  // F6 next preset, F7 next mode; Shift alone: no hot key
        int mode_after;
    } cases[] = {
        {"next preset into Manual", 0, HotKey::F6, 1},
        {"next mode into Manual", 0, HotKey::F7, 1},
        {"silence in Manual", 1, HotKey::Shift, 1},
    };
    for (const auto& c : cases) {
        TempFolder dir;
        dir.Write("A.patt", "EFFECT CMU = " + std::to_string(c.start_mode) + "\r\n");
        dir.Write("B.patt", "EFFECT CMU = 1\r\n");
        dir.Write("setting.dat", "Preset = A\r\n" + Thresholds(9));
        Rig rig;
        rig.Make(dir.path);
        rig.engine->StartUp(false);
        ASSERT_EQ(rig.board.Text(ids::kPresetList), "A");
        rig.engine->OnControlEvent(ids::kMidThresholdButton, ControlEvent::Clicked);
        ASSERT_EQ(ThresholdValues(rig.board), std::vector<int>(18, 20)) << c.what;
        rig.keys.Press({HotKey::Shift, HotKey::Alt, c.key});
        std::thread([&rig] { rig.engine->RunCycle(); }).join();
        EXPECT_EQ(rig.engine->WithLock([](EngineState& s) { return s.values.cmu_mode; }),
                  c.mode_after)
            << c.what;
        EXPECT_EQ(ThresholdValues(rig.board), std::vector<int>(18, 9)) << c.what;
    }
}

}  // namespace
}  // namespace orbilux
