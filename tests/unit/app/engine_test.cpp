// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine_fakes.h"
#include "model/control_ids.h"
#include "support/temp_folder.h"
#include "support/wait_for.h"
#include "text/builtin_texts.h"

namespace orbilux {
namespace {

using testing::Rig;
using testing::TempFolder;

constexpr double kLoud = 32767.0 * 0.316;  // a sine at about -13 dBFS RMS

int AllChannelsOn(Engine& e) {
    return e.WithLock([](EngineState& en) {
        int on = 0;
        for (int c = 1; c <= 18; ++c) {
            on += en.bank.Entry(c);
        }
        return on;
    });
}

TEST(Engine, FirstStartAndMenuExitWithNoFilesWriteTheDocumentedFiles) {
    TempFolder dir;
    Rig rig;
    rig.Make(dir.path);
    rig.engine->StartUp(false);
    Engine& e = *rig.engine;
    EXPECT_EQ(e.WithLock([](EngineState& en) { return en.values.cmu_mode; }), 0);
    for (int n = 1; n <= 18; ++n) {
        EXPECT_EQ(rig.board.Value(n), 0);
    }
    EXPECT_EQ(rig.board.Value(ids::kLevelBar), 35);
    EXPECT_EQ(rig.board.Value(ids::kBrightnessBar), 11);
    EXPECT_EQ(rig.board.Value(ids::kStepBar), 40);
    EXPECT_FALSE(rig.windows.visible);
    rig.Cycles(2);
    e.OnMenuItem(ids::kMenuExit);
    EXPECT_EQ(rig.quits, 1);
    EXPECT_TRUE(e.LoopEnded());

    std::string settings;
    for (int i = 1; i <= 18; ++i) {
        settings += "OUT" + std::to_string(i) + " = -1\r\n";
    }
    settings += "KEY_LED = 0\r\nLPT_LED = 0\r\nPreset = \r\nLanguage = \r\nInvert = 0\r\n";
    EXPECT_EQ(dir.Read("setting.dat"), settings);
    EXPECT_EQ(dir.Read(".patt"),
              "Bright = 11\r\nStep = 40\r\nLevel = 35\r\nARU = 35\r\nEFFECT CMU = 0\r\n"
              "EFFECT SDU = 0\r\nEFFECT FILE = effect.sdu\r\nEFFECT DELAY = 0\r\n");
    EXPECT_FALSE(dir.Exists("LedColor.dat"));
}

TEST(Engine, AutoModeHoldsDarkForNineteenSilentCyclesThenPlaysTheEffect) {
    TempFolder dir;
    dir.Write("effect.sdu", "\r\nAll\r\n111111111111111111\r\n");
    dir.Write("p.patt", "EFFECT CMU = 2\r\nLevel = 35\r\n");
    dir.Write("setting.dat", "Preset = p\r\n");
    Rig rig;
    rig.Make(dir.path);
    rig.audio.PlayTone(440, kLoud);
    rig.engine->StartUp(false);
    Engine& e = *rig.engine;
    ASSERT_EQ(e.WithLock([](EngineState& en) { return en.values.cmu_mode; }), 2);
    rig.Cycles(30);  // sound: thresholds follow the music
    int raised = 0;
    for (int n = 1; n <= 18; ++n) {
        raised += rig.board.Value(n) > 0 ? 1 : 0;
    }
    EXPECT_GT(raised, 0);
    rig.audio.PlaySilence();
    for (int i = 1; i <= 19; ++i) {
        e.RunCycle();
        EXPECT_EQ(AllChannelsOn(e), 0) << "silent cycle " << i;
    }
    for (int n = 1; n <= 18; ++n) {
        EXPECT_EQ(rig.board.Value(n), 0);
    }
    e.RunCycle();  // the 20th: the effect player shows its first frame
    EXPECT_EQ(AllChannelsOn(e), 18);
}

TEST(Engine, EachCycleSendsThreeReportsOrSixWhenSettingsAreDue) {
    TempFolder dir;
    dir.Write("setting.dat", "VID = $1234\r\nPID = 42\r\n");
    Rig rig;
    rig.Make(dir.path);
    rig.engine->StartUp(false);
    EXPECT_EQ(rig.board.Text(ids::kUsbStatusText), "USBON");
    rig.device.ClearReports();
    rig.Cycles(1);
    EXPECT_EQ(rig.device.State().reports.size(), 6u);  // settings due after start-up
    rig.device.ClearReports();
    rig.Cycles(1);
    EXPECT_EQ(rig.device.State().reports.size(), 3u);
    rig.board.SetValue(ids::kBrightnessBar, 15);
    rig.engine->OnControlEvent(ids::kBrightnessBar, ControlEvent::Changed);
    rig.device.ClearReports();
    rig.Cycles(1);
    const auto reports = rig.device.State().reports;
    ASSERT_EQ(reports.size(), 6u);
    EXPECT_EQ(reports[3][1], 207);
    EXPECT_EQ(reports[4][1], 208 + (40 & 15));
    EXPECT_EQ(reports[5][1], 224 + (40 >> 4));
}

TEST(Engine, EveryFrameCarriesTheBarsTheTimeAndTheAnalysis) {
    TempFolder dir;
    dir.Write("p.patt", "Bright = 7\r\nStep = 90\r\nEFFECT CMU = 2\r\nLevel = 35\r\n");
    dir.Write("setting.dat", "Preset = p\r\n");
    Rig rig;
    testing::RecordingSink sink;
    rig.extra_sinks = {&sink};
    rig.Make(dir.path);
    rig.audio.PlayTone(440, kLoud);
    rig.engine->StartUp(false);
    for (uint64_t ms : {5000u, 5050u, 5100u}) {
        rig.now_ms = ms;
        rig.Cycles(1);
        const LightFrame f = sink.Last();
        EXPECT_EQ(f.time_ms, ms);
        EXPECT_EQ(f.brightness, 7) << "not only when due";
        EXPECT_EQ(f.step, 90);
        rig.engine->WithLock([&](EngineState& s) {
            EXPECT_EQ(f.cycle, s.cycle);
            EXPECT_EQ(f.analysis.input_level, s.modes.input_level);
            for (int b = 0; b < kChannelCount; ++b) {
                EXPECT_EQ(f.analysis.bands[static_cast<size_t>(b)],
                          s.analyzer.bands[static_cast<size_t>(b)])
                    << "band " << b;
            }
            for (size_t t = 0; t < 3; ++t) {
                EXPECT_EQ(f.analysis.beats[t], s.analyzer.tones.flag[t] != 0) << "tone " << t;
            }
            return 0;
        });
    }
    EXPECT_GT(sink.Last().analysis.input_level, 0);
    EXPECT_EQ(sink.LastSpectrumSize(), 2048u);
    // 440 Hz lies at bin 440 * 4096 / 22050 = 81.7.
    EXPECT_NEAR(sink.LastPeakBin(), 82, 1);
    rig.board.SetValue(ids::kBrightnessBar, 3);
    rig.Cycles(1);
    EXPECT_EQ(sink.Last().brightness, 3);
    EXPECT_EQ(sink.Shows(), 4);
}

// A sink that sends sound sync gets the analysis half a delivery earlier too, from the same
// samples: a sound that began 300 samples before the newest is in the cycle's level, not in the
// earlier one. Without such a sink the cycle makes no second transform.
TEST(Engine, TheEarlierAnalysisComesOnlyWhenASinkWantsIt) {
    for (const bool wanted : {true, false}) {
        SCOPED_TRACE(wanted);
        TempFolder dir;
        Rig rig;
        testing::RecordingSink sink;
        sink.wants_earlier = wanted;
        rig.extra_sinks = {&sink};
        rig.Make(dir.path);
        rig.engine->StartUp(false);
        {
            std::lock_guard lock(rig.audio.mutex);
            const size_t n = rig.audio.samples.size();
            std::fill(rig.audio.samples.begin(), rig.audio.samples.end(), int16_t{0});
            for (size_t i = 1; i <= 300; ++i) {
                rig.audio.samples[(rig.audio.end + n - i) % n] = 10000;
            }
        }
        rig.Cycles(1);
        const LightFrame f = sink.Last();
        EXPECT_EQ(f.analysis.input_level, 10000);
        EXPECT_EQ(f.analysis.earlier_input_level, wanted ? 0 : -1);
        EXPECT_EQ(sink.LastEarlierSize(), wanted ? 2048u : 0u);
    }
}

TEST(Engine, ExitWhileTheWorkerRunsLeavesAllOffAsTheLastReports) {
    TempFolder dir;
    dir.Write("setting.dat", "VID = $1234\r\nPID = 42\r\nLPT_LED = 1\r\n");
    dir.Write("effect.sdu", "\r\nAll\r\n111111111111111111\r\n");
    Rig rig;
    rig.Make(dir.path);
    rig.engine->StartUp(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    rig.engine->OnCloseRequest();
    const size_t at_exit = rig.device.State().reports.size();
    const size_t port_writes = rig.ports.Writes().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    rig.engine->StopWorker();
    const auto reports = rig.device.State().reports;
    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports.size(), at_exit);
    EXPECT_EQ(reports[reports.size() - 3][1], 0);
    EXPECT_EQ(reports[reports.size() - 2][1], 64);
    EXPECT_EQ(reports[reports.size() - 1][1], 128);
    const auto writes = rig.ports.Writes();
    EXPECT_EQ(writes.size(), port_writes);
    ASSERT_GE(writes.size(), 2u);
    EXPECT_EQ(writes[writes.size() - 2], test::RecordingPorts::Entry(888, 0));
    EXPECT_EQ(writes[writes.size() - 1], test::RecordingPorts::Entry(890, 11));
    EXPECT_EQ(rig.quits, 1);
}

TEST(Engine, PresetChangeWritesTheOldPresetBeforeReadingTheNew) {
    TempFolder dir;
    dir.Write("A.patt", "Level = 10\r\nEFFECT CMU = 3\r\n");
    dir.Write("B.patt", "Level = 50\r\nEFFECT CMU = 4\r\n");
    dir.Write("setting.dat", "Preset = A\r\n");
    Rig rig;
    rig.Make(dir.path);
    rig.engine->StartUp(false);
    Engine& e = *rig.engine;
    EXPECT_EQ(rig.board.Value(ids::kLevelBar), 10);
    rig.board.SetValue(ids::kBrightnessBar, 3);
    rig.Cycles(1);
    const int b_index = rig.board.Items(ids::kPresetList)[0] == "B" ? 0 : 1;
    rig.board.SetValue(ids::kPresetList, b_index);
    e.OnControlEvent(ids::kPresetList, ControlEvent::Changed);
    ASSERT_TRUE(e.WaitForFiles());  // the rewrites are the files' writer's
    EXPECT_NE(dir.Read("A.patt").find("Bright = 3\r\n"), std::string::npos);
    EXPECT_NE(dir.Read("A.patt").find("Level = 10\r\n"), std::string::npos);
    EXPECT_EQ(rig.board.Value(ids::kLevelBar), 50);
    EXPECT_EQ(e.WithLock([](EngineState& en) { return en.values.cmu_mode; }), 4);
    EXPECT_EQ(rig.board.Value(ids::kModeList), 4);
    rig.Cycles(1);
    rig.board.SetValue(ids::kPresetList, 1 - b_index);
    e.OnControlEvent(ids::kPresetList, ControlEvent::Changed);
    EXPECT_EQ(rig.board.Value(ids::kBrightnessBar), 3);
    EXPECT_EQ(rig.board.Value(ids::kLevelBar), 10);
    EXPECT_EQ(e.WithLock([](EngineState& en) { return en.values.cmu_mode; }), 3);
}

TEST(Engine, EnteringManualLoadsStoredThresholdsAndWritesThemBack) {
    TempFolder dir;
    std::string settings;
    for (int i = 1; i <= 18; ++i) {
        settings += "fr" + std::to_string(i) + "=" + std::to_string(i + 10) + "\r\n";
    }
    dir.Write("setting.dat", settings);
    Rig rig;
    rig.Make(dir.path);
    rig.engine->StartUp(false);
    Engine& e = *rig.engine;
    rig.board.SetValue(ids::kModeList, 1);
    e.OnControlEvent(ids::kModeList, ControlEvent::Changed);
    for (int n = 1; n <= 18; ++n) {
        EXPECT_EQ(rig.board.Value(n), n + 10);
    }
    ASSERT_TRUE(e.WaitForFiles());  // the rewrites are the files' writer's
    EXPECT_NE(dir.Read("setting.dat").find("fr18 = 28\r\n"), std::string::npos);
    EXPECT_EQ(e.WithLock([](EngineState& en) { return en.values.thresholds_loaded; }), 0);
    rig.Cycles(1);  // silent Manual cycle loads them again and sets the flag
    EXPECT_EQ(e.WithLock([](EngineState& en) { return en.values.thresholds_loaded; }), 1);
    rig.board.SetValue(ids::kModeList, 2);
    e.OnControlEvent(ids::kModeList, ControlEvent::Changed);
    for (int n = 1; n <= 18; ++n) {
        EXPECT_EQ(rig.board.Value(n), 0);
    }
    EXPECT_NE(dir.Read("setting.dat").find("fr1 = 11\r\n"), std::string::npos);
}

TEST(Engine, HotKeysStepModeAndEffectAtThePressAndEveryCycleOfALongHold) {
    TempFolder dir;
    dir.Write("effect.sdu",
              "\r\nOne\r\n100000000000000000\r\n\r\nTwo\r\n010000000000000000\r\n\r\nRandom\r\n");
    Rig rig;
    rig.Make(dir.path);
    rig.engine->StartUp(false);
    Engine& e = *rig.engine;
    ASSERT_EQ(rig.board.ItemCount(ids::kEffectList), 3);  // One, Two, Random
    rig.keys.Press({HotKey::Shift, HotKey::Alt, HotKey::F7});
    rig.Cycles(KeyRepeat::kRepeatDelayCycles + 1);
    EXPECT_EQ(rig.board.Value(ids::kModeList), 1);  // the press; then the repeat delay
    rig.Cycles(2);
    EXPECT_EQ(rig.board.Value(ids::kModeList), 3);
    rig.Cycles(3);
    EXPECT_EQ(rig.board.Value(ids::kModeList), 0);  // 4, 5, then round to 0
    rig.keys.ReleaseAll();
    rig.keys.Press({HotKey::F7, HotKey::Alt});
    rig.Cycles(1);
    EXPECT_EQ(rig.board.Value(ids::kModeList), 0);
    rig.keys.ReleaseAll();
    rig.keys.Press({HotKey::Shift, HotKey::Alt, HotKey::F8});
    rig.Cycles(1);
    rig.keys.ReleaseAll();
    EXPECT_EQ(rig.board.Value(ids::kEffectList), 1);
    EXPECT_EQ(e.WithLock([](EngineState& en) { return en.frames.frames.size(); }), 1u);
    rig.Cycles(1);
    EXPECT_EQ(e.WithLock([](EngineState& en) { return en.bank.Entry(2); }), 1);
}

// The random choice's box: the cycle waits for it without the engine mutex, and the commands
// posted meanwhile run, the worker's on the waiting worker and the others in the box's loop.
TEST(Engine, WorkersErrorBoxHoldsTheCycleButNoCommand) {
    TempFolder dir;
    dir.Write("effect.sdu", "\r\nA\r\n1\r\n\r\nB\r\n01\r\n\r\nC\r\n001\r\n\r\nRandom\r\n");
    Rig rig;
    rig.Make(dir.path);
    rig.engine->StartUp(false);
    Engine& e = *rig.engine;
    rig.board.SetValue(ids::kEffectList, rig.board.ItemCount(ids::kEffectList) - 1);
    e.OnControlEvent(ids::kEffectList, ControlEvent::Changed);  // "None" is not in the file: fine
    std::filesystem::remove(dir.path + "/effect.sdu");
    ASSERT_TRUE(e.WaitForFiles());  // the cycle reads memory, which has seen the removal by now
    std::atomic<bool> cycle_ended{false};
    bool checked_in_box = false;
    // The test's thread is the user-interface thread: the box runs here, and its loop with it.
    rig.dialogs.on_error = [&] {
        EXPECT_FALSE(cycle_ended) << "the cycle waits for the box";
        EXPECT_TRUE(e.WithLock([](EngineState& en) { return en.frames.frames.empty(); }));
        e.OnControlEvent(ids::kMidThresholdButton, ControlEvent::Clicked);
        EXPECT_EQ(rig.board.Value(ids::ThresholdBarId(1)), 20);
        std::thread([&] {
            e.Post(commands::NextMode{});
            e.Post(commands::SetMode{4});
            e.Post(commands::NextMode{});
        }).join();
        EXPECT_TRUE(test_support::WaitFor([&] {
            rig.RunUiWakes();
            return rig.board.Value(ids::kModeList) == 5;
        })) << "next mode, set mode 4 and next mode ran while the box was open";
        checked_in_box = true;
    };
    std::thread worker([&] {
        e.RunCycle();
        cycle_ended = true;
    });
    EXPECT_TRUE(test_support::WaitFor([&] {
        rig.RunUiWakes();
        return checked_in_box;
    }));
    worker.join();
    EXPECT_EQ(rig.dialogs.ErrorCount(), 1u);
}

// An effects file chosen in another folder is copied in and used by its bare name, so that the
// next start finds it. A different file of that name already here gets one box, and both files,
// the list and the name in use stay as they were; so does an unreadable choice, with one box.
TEST(Engine, EffectsFileChosenElsewhereIsCopiedIntoTheWorkingFolder) {
    TempFolder dir;
    const std::string old_effects = "English\r\nOld\r\n1\r\nEnglish\r\nRandom\r\n";
    dir.Write("effect.sdu", old_effects);
    dir.Write("setting.dat", "Language = English\r\n");
    test_support::TempFolder elsewhere;
    const std::string chosen =
        "English\r\nA\r\n100\r\nEnglish\r\nB\r\n010\r\nEnglish\r\nRandom\r\n";
    elsewhere.Write("new.sdu", chosen);
    elsewhere.Write("effect.sdu", "English\r\nSomething else\r\n");
    Rig rig;
    rig.Make(dir.path);
    rig.engine->StartUp(false);
    Engine& e = *rig.engine;
    auto file_in_use = [&] {
        return e.WithLock([](EngineState& en) { return en.values.effect_file_name; });
    };

    rig.dialogs.file = elsewhere.PathOf("new.sdu");
    e.OnControlEvent(ids::kEffectsFileButton, ControlEvent::Clicked);
    EXPECT_EQ(rig.dialogs.ErrorCount(), 0u);
    EXPECT_EQ(dir.Read("new.sdu"), chosen);
    EXPECT_EQ(file_in_use(), "new.sdu");
    const std::vector<std::string> names = {"A", "B", "Random"};
    EXPECT_EQ(rig.board.Items(ids::kEffectList), names);
    EXPECT_EQ(e.WithLock([](EngineState& en) { return en.frames.frames; }),
              std::vector<std::string>{"010"});

    rig.dialogs.file = elsewhere.PathOf("effect.sdu");
    e.OnControlEvent(ids::kEffectsFileButton, ControlEvent::Clicked);
    rig.dialogs.file = elsewhere.PathOf("missing.sdu");
    e.OnControlEvent(ids::kEffectsFileButton, ControlEvent::Clicked);
    const std::string title(BuiltinText("ac56"));
    EXPECT_EQ(rig.dialogs.errors,
              (std::vector<std::string>{title + "|" + std::string(BuiltinText("ac93")),
                                        title + "|" + std::string(BuiltinText("ac57"))}));
    EXPECT_EQ(dir.Read("effect.sdu"), old_effects);
    EXPECT_EQ(elsewhere.Read("effect.sdu"), "English\r\nSomething else\r\n");
    EXPECT_EQ(file_in_use(), "new.sdu");
    EXPECT_EQ(rig.board.Items(ids::kEffectList), names);
}

TEST(Engine, KeyboardLampsFollowTonesAndAreRestoredAtExit) {
    TempFolder dir;
    dir.Write("setting.dat", "KEY_LED = 1\r\n");
    dir.Write("p.patt", "EFFECT CMU = 1\r\nLevel = 35\r\n");
    Rig rig;
    rig.lock_keys.Set(0, 1, 0);  // Caps Lock on at start
    rig.Make(dir.path);
    rig.engine->StartUp(false);
    rig.Cycles(1);  // silence: the peak holds fall to -1
    rig.audio.PlayTone(440, kLoud);
    rig.Cycles(1);  // the first sound cycle after silence sets all three beat flags
    EXPECT_EQ(rig.lock_keys.Locks(), (std::array<int, 3>{1, 1, 1}));
    rig.Cycles(5);
    rig.engine->OnMenuItem(ids::kMenuExit);
    EXPECT_EQ(rig.lock_keys.Locks(), (std::array<int, 3>{0, 1, 0}));
    const std::string toggles = rig.lock_keys.Toggles();
    rig.Cycles(3);  // the worker no longer touches the lamps
    EXPECT_EQ(rig.lock_keys.Toggles(), toggles);
}

TEST(Engine, WindowHandlers) {
    TempFolder dir;
    Rig rig;
    rig.Make(dir.path);
    rig.engine->StartUp(false);
    Engine& e = *rig.engine;
    e.OnTrayPress(TrayPress::Left);
    EXPECT_TRUE(rig.windows.visible);
    e.OnMinimize();
    EXPECT_FALSE(rig.windows.visible);
    e.OnTrayPress(TrayPress::Right);
    EXPECT_EQ(rig.windows.popups, 1);
    e.OnControlEvent(ids::kExpandButton, ControlEvent::Clicked);
    EXPECT_EQ(rig.windows.width, 340);
    e.OnControlEvent(ids::kExpandButton, ControlEvent::Clicked);
    EXPECT_EQ(rig.windows.width, 180);
    e.OnMove(-32000, 5);
    ASSERT_TRUE(e.WaitForFiles());  // the rewrites are the files' writer's
    EXPECT_FALSE(dir.Exists("setting.dat"));
    e.OnMove(40, 50);
    ASSERT_TRUE(e.WaitForFiles());
    EXPECT_EQ(dir.Read("setting.dat"), "X_form = 40\r\nY_form = 50\r\n");
    e.OnMenuItem(ids::kMenuAbout);
    ASSERT_EQ(rig.windows.opened.size(), 1u);
    EXPECT_EQ(rig.windows.opened[0].file, "_avtori.rtf");
    e.OnControlEvent(ids::kAuthorsOk, ControlEvent::Clicked);
    EXPECT_EQ(rig.windows.closed, std::vector<int>{ids::kAuthorsWindow});
    e.OnControlEvent(ids::kAutostartAddButton, ControlEvent::Clicked);
    e.OnControlEvent(ids::kAutostartRemoveButton, ControlEvent::Clicked);
    EXPECT_EQ(rig.autostart.calls, (std::vector<bool>{true, false}));
    // A colour pick never creates LedColor.dat.
    rig.dialogs.color = 0x00FF00;
    e.OnControlEvent(ids::IndicatorId(3), ControlEvent::RightClick);
    ASSERT_TRUE(e.WaitForFiles());
    EXPECT_FALSE(dir.Exists("LedColor.dat"));
    dir.Write("LedColor.dat", "");
    e.OnControlEvent(ids::IndicatorId(3), ControlEvent::RightClick);
    ASSERT_TRUE(e.WaitForFiles());
    EXPECT_EQ(dir.Read("LedColor.dat"), "3 = 65280\r\n");
    rig.windows.position = Point{70, 80};
    e.OnCloseRequest();
    EXPECT_NE(dir.Read("setting.dat").find("X_form = 70\r\nY_form = 80\r\n"), std::string::npos);
    EXPECT_EQ(rig.quits, 1);
}

}  // namespace
}  // namespace orbilux
