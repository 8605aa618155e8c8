// SPDX-License-Identifier: GPL-3.0-or-later
// The command path: a hot key and the same command posted from any thread do the same, a posted
// command does what the widget's own action does, commands run in the order posted across both
// threads, posting goes on safely while cycles run, a poster that asks gets the result, and no
// error box holds back the commands after it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/engine.h"
#include "engine_fakes.h"
#include "model/command.h"
#include "model/control_ids.h"
#include "support/wait_for.h"
#include "text/builtin_texts.h"
#include "text/cp1251.h"

namespace orbilux {
namespace {

using testing::Rig;
using testing::TempFolder;

constexpr double kLoud = 32767.0 * 0.316;  // a sine at about -13 dBFS RMS

// Three presets that differ in everything a preset holds, three effects and the random choice,
// and the controller the rig simulates.
void WriteFolder(const TempFolder& dir) {
    dir.Write("A.patt", "Bright = 3\r\nStep = 100\r\nLevel = 40\r\nEFFECT CMU = 0\r\n");
    dir.Write("B.patt", "Bright = 9\r\nStep = 20\r\nLevel = 30\r\nEFFECT CMU = 1\r\n");
    dir.Write("C.patt", "Bright = 14\r\nStep = 200\r\nLevel = 50\r\nEFFECT CMU = 2\r\n");
    std::string thresholds;
    for (int n = 1; n <= 18; ++n) {
        thresholds += "fr" + std::to_string(n) + " = " + std::to_string(n) + "\r\n";
    }
    dir.Write("setting.dat", "VID = $1234\r\nPID = 42\r\nPreset = A\r\n" + thresholds);
    dir.Write("effect.sdu",
              "\r\nOne\r\nspeed=0\r\n100000000000000000\r\n010000000000000000\r\n"
              "\r\nTwo\r\nspeed=1\r\n001000000000000000\r\n\r\nThree\r\n000100000000000000\r\n"
              "\r\nRandom\r\n");
}

// Everything a user or a device could tell apart after a run.
struct Outcome {
    std::vector<std::string> controls;         // id, value and text of every control
    std::map<std::string, std::string> files;  // every file of the working folder after the exit
    std::vector<uint8_t> usb_commands;         // every report's command byte, in order
    std::vector<test::RecordingPorts::Entry> port_writes;
    std::string lock_keys;  // queries and toggles of the lock keys
    std::vector<std::string> errors;
    int mode = 0;
    int effect = 0;
    std::string preset;
    bool operator==(const Outcome&) const = default;
};

// Starts up, runs `act` before each of three cycles (in sound), a few cycles more, then the
// menu's exit; what came out of it.
Outcome RunActing(const std::function<void(Rig&)>& act) {
    TempFolder dir;
    WriteFolder(dir);
    Rig rig;
    rig.Make(dir.path);
    rig.audio.PlayTone(440, kLoud);
    rig.engine->StartUp(false);
    rig.Cycles(2);
    for (int step = 0; step < 3; ++step) {
        act(rig);
        rig.Cycles(1);
        rig.keys.ReleaseAll();
        rig.RunUiWakes();
        rig.Cycles(1);  // a cycle with the keys up: the next press is a tap of its own
    }
    rig.Cycles(3);
    Outcome o;
    for (int id : rig.board.Ids()) {
        o.controls.push_back(std::to_string(id) + " " + std::to_string(rig.board.Value(id)) + " " +
                             rig.board.Text(id));
    }
    rig.engine->WithLock([&o](EngineState& s) {
        o.mode = s.values.cmu_mode;
        o.effect = s.values.effect_selection;
        o.preset = s.values.preset_name;
        return 0;
    });
    rig.engine->OnMenuItem(ids::kMenuExit);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
        const std::string name = entry.path().filename().string();
        o.files[name] = dir.Read(name);
    }
    o.usb_commands = rig.device.State().Commands();
    o.port_writes = rig.ports.Writes();
    o.lock_keys = rig.lock_keys.Log();
    {
        std::lock_guard lock(rig.dialogs.m);
        o.errors = rig.dialogs.errors;
    }
    return o;
}

void PostFromAnotherThread(Rig& rig, const Command& command) {
    std::thread([&rig, command] { rig.engine->Post(command); }).join();
}

TEST(Commands, AHotKeyAndTheSameCommandPostedFromAnyThreadHaveIdenticalEffects) {
    const Outcome untouched = RunActing([](Rig&) {});
    const struct {
        const char* what;
        HotKey key;
        Command command;
    } cases[] = {
        {"next preset", HotKey::F6, commands::NextPreset{}},
        {"next mode", HotKey::F7, commands::NextMode{}},
        {"next effect", HotKey::F8, commands::NextEffect{}},
    };
    for (const auto& c : cases) {
        const Outcome by_key = RunActing([&](Rig& rig) {
            rig.keys.Press({HotKey::Shift, HotKey::Alt, c.key});
        });
        EXPECT_NE(by_key, untouched) << c.what << ": the key changes something";
        // The test's own thread started the engine up: it is the user-interface thread here.
        const Outcome from_ui = RunActing([&](Rig& rig) { rig.engine->Post(c.command); });
        const Outcome from_other =
            RunActing([&](Rig& rig) { PostFromAnotherThread(rig, c.command); });
        EXPECT_EQ(from_ui, by_key) << c.what << " posted from the user-interface thread";
        EXPECT_EQ(from_other, by_key) << c.what << " posted from another thread";
    }
}

TEST(Commands, APostedCommandDoesWhatTheWidgetsOwnActionDoes) {
    const Outcome untouched = RunActing([](Rig&) {});
    const struct {
        const char* what;
        int id;
        int value;
        ControlEvent event;
        Command command;
    } cases[] = {
        {"mode list", ids::kModeList, 1, ControlEvent::Changed, commands::SetMode{1}},
        {"mode list closed", ids::kModeList, 4, ControlEvent::ListClosed, commands::SetMode{4}},
        {"preset list", ids::kPresetList, 2, ControlEvent::Changed, commands::SelectPreset{2}},
        {"effect list", ids::kEffectList, 1, ControlEvent::Changed, commands::SelectEffect{1}},
        {"random effect", ids::kEffectList, 3, ControlEvent::Changed, commands::SelectEffect{3}},
        {"brightness bar", ids::kBrightnessBar, 5, ControlEvent::Changed,
         commands::SetBar{ids::kBrightnessBar, 5}},
        {"step bar", ids::kStepBar, 7, ControlEvent::Changed, commands::SetBar{ids::kStepBar, 7}},
        {"level bar", ids::kLevelBar, 55, ControlEvent::Changed,
         commands::SetBar{ids::kLevelBar, 55}},
        {"threshold bar", ids::ThresholdBarId(3), 25, ControlEvent::Changed,
         commands::SetBar{ids::ThresholdBarId(3), 25}},
        {"keyboard lamps", ids::kKeyboardToggle, 1, ControlEvent::Clicked,
         commands::SetSwitch{ids::kKeyboardToggle, true}},
        {"invert", ids::kInvertToggle, 1, ControlEvent::Clicked,
         commands::SetSwitch{ids::kInvertToggle, true}},
        {"port", ids::kLptToggle, 1, ControlEvent::Clicked,
         commands::SetSwitch{ids::kLptToggle, true}},
    };
    for (const auto& c : cases) {
        const Outcome by_widget = RunActing([&](Rig& rig) {
            rig.board.SetValue(c.id, c.value);
            rig.engine->OnControlEvent(c.id, c.event);
        });
        EXPECT_NE(by_widget, untouched) << c.what << ": the widget changes something";
        const Outcome posted = RunActing([&](Rig& rig) {
            PostFromAnotherThread(rig, c.command);
            // It runs where the user-interface thread runs it: on the wake the engine asked for.
            EXPECT_EQ(rig.RunUiWakes(), 1) << c.what;
        });
        EXPECT_EQ(posted, by_widget) << c.what;
    }
}

TEST(Commands, ACommandForTheWrongKindOfControlDoesNothing) {
    const Outcome untouched = RunActing([](Rig&) {});
    for (const Command& c : {Command{commands::SetBar{ids::kModeList, 3}},
                             Command{commands::SetBar{ids::kKeyboardToggle, 1}},
                             Command{commands::SetSwitch{ids::kLevelBar, true}},
                             Command{commands::SetSwitch{ids::kPresetList, true}},
                             Command{commands::SetBar{999, 1}}}) {
        EXPECT_EQ(RunActing([&](Rig& rig) { PostFromAnotherThread(rig, c); }), untouched)
            << c.index();
    }
}

// A recorder of the mode list's values, in the order set, from whichever thread set them.
struct ModeHeard {
    std::mutex mutex;
    std::vector<int> values;  // guarded by mutex
    void Listen(ControlBoard& board) {
        (void)board.AddListener([this, &board](int id, uint32_t changes) {
            if (id == ids::kModeList && (changes & kChangeValue) != 0) {
                std::lock_guard lock(mutex);
                values.push_back(board.Value(id));
            }
        });
    }
    std::vector<int> Values() {
        std::lock_guard lock(mutex);
        return values;
    }
};

TEST(Commands, EachRunsOnlyAfterEveryCommandPostedBeforeItWhicheverThreadRunsIt) {
    TempFolder dir;
    WriteFolder(dir);
    Rig rig;
    rig.Make(dir.path);
    rig.engine->StartUp(false);
    ModeHeard heard;
    heard.Listen(rig.board);
    std::thread([&] {
        for (const Command& c : {Command{commands::SetMode{4}}, Command{commands::NextMode{}},
                                 Command{commands::SetMode{1}}, Command{commands::NextMode{}},
                                 Command{commands::NextMode{}}, Command{commands::SetMode{0}}}) {
            rig.engine->Post(c);
        }
    }).join();
    // Set mode 4 is first; the next mode after it waits for a cycle, and set mode 1 for it.
    EXPECT_EQ(rig.RunUiWakes(), 1);
    EXPECT_EQ(heard.Values(), (std::vector<int>{4}));
    EXPECT_EQ(rig.RunUiWakes(), 0) << "nothing is the user-interface thread's turn";
    rig.Cycles(1);
    EXPECT_EQ(heard.Values(), (std::vector<int>{4, 5})) << "the cycle stops at set mode 1";
    EXPECT_EQ(rig.RunUiWakes(), 1) << "the cycle woke the user-interface thread for it";
    EXPECT_EQ(heard.Values(), (std::vector<int>{4, 5, 1}));
    rig.Cycles(1);
    EXPECT_EQ(heard.Values(), (std::vector<int>{4, 5, 1, 2, 3}));
    EXPECT_EQ(rig.RunUiWakes(), 1);
    EXPECT_EQ(heard.Values(), (std::vector<int>{4, 5, 1, 2, 3, 0}));
    rig.Cycles(1);
    EXPECT_EQ(rig.RunUiWakes(), 0);
    EXPECT_EQ(heard.Values(), (std::vector<int>{4, 5, 1, 2, 3, 0}));
}

TEST(Commands, PostingFromAnotherThreadWhileCyclesRunKeepsTheOrder) {
    TempFolder dir;
    WriteFolder(dir);
    Rig rig;
    rig.Make(dir.path);
    rig.audio.PlayTone(440, kLoud);
    rig.engine->StartUp(false);
    ModeHeard heard;
    heard.Listen(rig.board);
    // Rounds of "set mode k, next mode, next mode": every command changes the mode.
    constexpr int kRounds = 60;
    std::vector<int> expected;
    for (int k = 0; k < kRounds; ++k) {
        const int set = (k % 2 == 0) ? 0 : 3;
        expected.insert(expected.end(), {set, set + 1, set + 2});
    }
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        // Cycles back to back, with a breath between them as the program's 50 ms have: a
        // worker that takes the engine mutex again at once can starve this thread for seconds
        // under a sanitizer.
        while (!stop) {
            rig.engine->RunCycle();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::thread poster([&] {
        for (int k = 0; k < kRounds; ++k) {
            rig.engine->Post(commands::SetMode{(k % 2 == 0) ? 0 : 3});
            rig.engine->Post(commands::NextMode{});
            // A hot key's command from the worker may come between two posts of this thread.
            rig.engine->Post(commands::NextMode{});
        }
    });
    // The mode is 0 at start, so the first "set mode 0" is not heard.
    expected.erase(expected.begin());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (heard.Values().size() < expected.size() && std::chrono::steady_clock::now() < deadline) {
        if (rig.RunUiWakes() == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    poster.join();
    stop = true;
    worker.join();
    rig.RunUiWakes();
    EXPECT_EQ(heard.Values(), expected);
}

// A box opened for one action, a posted one or the window's own, leaves the commands posted
// after it to run while it is open.
TEST(Commands, AnErrorBoxHoldsBackNoCommandPostedMeanwhile) {
    const struct {
        const char* what;
        std::function<void(Rig&)> act;
    } cases[] = {
        {"posted from another thread",
         [](Rig& rig) { PostFromAnotherThread(rig, commands::SelectEffect{0}); }},
        {"the window's own action",
         [](Rig& rig) {
             rig.board.SetValue(ids::kEffectList, 0);
             rig.engine->OnControlEvent(ids::kEffectList, ControlEvent::Changed);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        WriteFolder(dir);
        std::filesystem::remove(dir.path + "/effect.sdu");  // every effect load shows the box
        Rig rig;
        rig.Make(dir.path);
        rig.engine->StartUp(false);
        const size_t boxes_at_start = rig.dialogs.ErrorCount();
        // The box runs the event loop, and with it whatever the engine queued for that thread.
        std::vector<int> mode_in_box;
        rig.dialogs.on_error = [&] {
            PostFromAnotherThread(rig, commands::SetMode{2});
            rig.RunUiWakes();
            mode_in_box.push_back(rig.board.Value(ids::kModeList));
        };
        c.act(rig);
        rig.RunUiWakes();
        EXPECT_EQ(rig.dialogs.ErrorCount(), boxes_at_start + 1);
        EXPECT_EQ(mode_in_box, (std::vector<int>{2})) << "set mode ran while the box was open";
        EXPECT_EQ(rig.RunUiWakes(), 0);
    }
}

// A poster that asks for the result gets it, on the thread that ran the command, and no box
// opens for it; the same commands from the desktop (no reply) keep their boxes.
TEST(Commands, APosterThatAsksGetsTheResultAndNoBox) {
    const std::string unreadable = Cp1251ToUtf8(BuiltinText("ac57"));
    const std::string wrong_control = Cp1251ToUtf8(BuiltinText("ac156"));
    const struct {
        const char* what;
        Command command;
        bool effects_file;
        bool can_choose;
        CommandResult result;
    } cases[] = {
        {"an effect", commands::SelectEffect{1}, true, true, {}},
        {"an unreadable effect", commands::SelectEffect{1}, false, true, {false, unreadable}},
        {"the next unreadable effect", commands::NextEffect{}, false, true, {false, unreadable}},
        {"the next mode", commands::NextMode{}, false, true, {}},
        {"a mode", commands::SetMode{3}, false, true, {}},
        {"a bar", commands::SetBar{ids::kLevelBar, 50}, true, true, {}},
        {"a list as a bar",
         commands::SetBar{ids::kModeList, 3},
         true,
         true,
         {false, wrong_control}},
        {"a bar as a switch",
         commands::SetSwitch{ids::kLevelBar, true},
         true,
         true,
         {false, wrong_control}},
        {"a sound source", commands::ChooseSoundSource{"mic"}, true, true, {}},
        {"a sound source that cannot switch",
         commands::ChooseSoundSource{"mic"},
         true,
         false,
         {false, Cp1251ToUtf8(BuiltinText("ac157"))}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        WriteFolder(dir);
        Rig rig;
        rig.Make(dir.path);
        rig.engine->StartUp(false);
        if (!c.effects_file) {
            std::filesystem::remove(dir.path + "/effect.sdu");  // unreadable after the list is made
            ASSERT_TRUE(rig.engine->WaitForFiles());  // the worker's memory has seen it go
        }
        rig.sound_choice.SetCanChoose(c.can_choose);
        const size_t boxes = rig.dialogs.ErrorCount();
        std::mutex m;
        std::vector<CommandResult> results;  // guarded by m
        std::thread::id answered_on;
        std::thread([&] {
            rig.engine->Post(c.command, [&](const CommandResult& r) {
                std::lock_guard lock(m);
                results.push_back(r);
                answered_on = std::this_thread::get_id();
            });
        }).join();
        rig.RunUiWakes();
        rig.Cycles(1);
        std::lock_guard lock(m);
        EXPECT_EQ(results, (std::vector<CommandResult>{c.result}));
        EXPECT_EQ(answered_on, std::this_thread::get_id()) << "where it ran, not where posted";
        EXPECT_EQ(rig.dialogs.ErrorCount(), boxes) << "no box";
        if (!c.result.done && c.result.error == unreadable) {
            // The desktop's own post of it still shows the box. A worker's box holds its cycle
            // until closed: the cycle runs on a thread of its own while this one shows the box.
            rig.engine->Post(c.command);
            std::atomic<bool> cycled{false};
            std::thread cycle([&] {
                rig.Cycles(1);
                cycled = true;
            });
            EXPECT_TRUE(test_support::WaitFor([&] {
                rig.RunUiWakes();
                return cycled.load();
            }));
            cycle.join();
            EXPECT_EQ(rig.dialogs.ErrorCount(), boxes + 1);
        }
    }
}

// Nothing waits for an answer for good: a command that the end of the program leaves unrun, and
// one posted after it, are answered as refused.
TEST(Commands, CommandsTheExitLeavesUnrunAreRefused) {
    TempFolder dir;
    WriteFolder(dir);
    Rig rig;
    rig.Make(dir.path);
    rig.engine->StartUp(false);
    std::vector<CommandResult> results;  // the test's thread only: the exit answers here
    const auto keep = [&](const CommandResult& r) { results.push_back(r); };
    rig.engine->Post(commands::NextMode{}, keep);  // waits for a cycle that never comes
    rig.engine->Post(commands::SetMode{1}, keep);  // behind it
    rig.engine->OnMenuItem(ids::kMenuExit);
    const CommandResult refused{false, Cp1251ToUtf8(BuiltinText("ac158"))};
    EXPECT_EQ(results, (std::vector<CommandResult>{refused, refused}));
    rig.engine->Post(commands::SetMode{2}, keep);
    EXPECT_EQ(results, (std::vector<CommandResult>{refused, refused, refused}));
    EXPECT_EQ(rig.RunUiWakes(), 0);
    EXPECT_EQ(rig.board.Value(ids::kModeList), 0);
}

TEST(Commands, AChosenSoundSourceIsSavedByTheUserInterfaceThreadAndSwitchesTheCapture) {
    TempFolder dir;
    WriteFolder(dir);
    Rig rig;
    rig.Make(dir.path);
    rig.engine->StartUp(false);
    PostFromAnotherThread(rig, commands::ChooseSoundSource{"alsa_input.usb-mic"});
    EXPECT_TRUE(rig.sound_choice.Choices().empty()) << "not on the posting thread";
    EXPECT_EQ(rig.RunUiWakes(), 1);
    EXPECT_EQ(rig.sound_choice.Choices(), (std::vector<std::string>{"alsa_input.usb-mic"}));
    ASSERT_TRUE(rig.engine->WaitForFiles());  // the rewrite is the files' writer's
    EXPECT_NE(dir.Read("setting.dat").find("AudioSource = alsa_input.usb-mic\r\n"),
              std::string::npos)
        << dir.Read("setting.dat");
    rig.Cycles(2);
    // The default source removes the key.
    PostFromAnotherThread(rig, commands::ChooseSoundSource{""});
    EXPECT_EQ(rig.RunUiWakes(), 1);
    ASSERT_TRUE(rig.engine->WaitForFiles());
    EXPECT_EQ(dir.Read("setting.dat").find("AudioSource"), std::string::npos);
    // A replayed file cannot switch: nothing saved, nothing chosen.
    rig.sound_choice.SetCanChoose(false);
    PostFromAnotherThread(rig, commands::ChooseSoundSource{"other"});
    EXPECT_EQ(rig.RunUiWakes(), 1);
    EXPECT_EQ(rig.sound_choice.Choices(), (std::vector<std::string>{"alsa_input.usb-mic", ""}));
    ASSERT_TRUE(rig.engine->WaitForFiles());
    EXPECT_EQ(dir.Read("setting.dat").find("AudioSource"), std::string::npos);
    rig.engine->OnMenuItem(ids::kMenuExit);
    EXPECT_EQ(dir.Read("setting.dat").find("AudioSource"), std::string::npos)
        << "the exit leaves the key as the last choice left it";
}

}  // namespace
}  // namespace orbilux
