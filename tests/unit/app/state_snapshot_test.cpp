// SPDX-License-Identifier: GPL-3.0-or-later
// The state snapshot: it follows the program part by part (a reader copies only what moved),
// holds the window's texts in UTF-8, and is read and listened to from other threads, added while
// the worker runs, without a race (the thread sanitizer build checks that).
#include "app/state_snapshot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/engine.h"
#include "engine_fakes.h"
#include "model/control_ids.h"
#include "support/wait_for.h"
#include "text/builtin_texts.h"
#include "text/cp1251.h"

namespace orbilux {
namespace {

using testing::Rig;
using testing::TempFolder;

constexpr double kLoud = 32767.0 * 0.316;

void WriteFolder(const TempFolder& dir) {
    dir.Write("A.patt", "Bright = 3\r\nStep = 100\r\nLevel = 40\r\nEFFECT CMU = 0\r\n");
    // "Вечер": a preset named in Cyrillic, as the file system holds it in CP1251 here.
    dir.Write("\xC2\xE5\xF7\xE5\xF0.patt", "Level = 30\r\nEFFECT CMU = 1\r\n");
    dir.Write("setting.dat", "VID = $1234\r\nPID = 42\r\nPreset = A\r\n");
    dir.Write("effect.sdu",
              "\r\nAll\r\n111111111111111111\r\n\r\nOdd\r\n101010101010101010\r\n\r\nRandom\r\n");
}

TEST(StateSnapshot, FollowsTheProgramPartByPartInUtf8) {
    TempFolder dir;
    WriteFolder(dir);
    Rig rig;
    rig.sound_choice.SetSources({{"mic", "Mikrofon \xD0\x9C"}, {"null.monitor", "Monitor"}});
    rig.Make(dir.path);
    rig.engine->StartUp(false);
    const StateSnapshots& snapshots = rig.engine->Snapshots();
    StateSnapshot mine;
    EXPECT_EQ(snapshots.Update(mine),
              kSnapshotLists | kSnapshotControls | kSnapshotOutputs);  // no cycle yet
    EXPECT_EQ(snapshots.Update(mine), 0u) << "nothing moved";

    // The lists, in UTF-8, with the selection.
    std::vector<std::string> modes;
    for (const std::string& item : rig.board.Items(ids::kModeList)) {
        modes.push_back(Cp1251ToUtf8(item));
    }
    EXPECT_EQ(mine.modes.items, modes);
    EXPECT_EQ(mine.modes.items[0], Cp1251ToUtf8(rig.board.ItemText(ids::kModeList, 0)));
    EXPECT_EQ(mine.modes.selected, 0);
    EXPECT_NE(std::find(mine.presets.items.begin(), mine.presets.items.end(),
                        "\xD0\x92\xD0\xB5\xD1\x87\xD0\xB5\xD1\x80"),
              mine.presets.items.end());
    EXPECT_EQ(mine.effects.items, (std::vector<std::string>{"All", "Odd", "Random"}));
    EXPECT_EQ(mine.sound_sources.items, (std::vector<std::string>{"Mikrofon \xD0\x9C", "Monitor"}));
    EXPECT_EQ(mine.sound_source_names, (std::vector<std::string>{"mic", "null.monitor"}));
    EXPECT_EQ(mine.sound_sources.selected, -1) << "the default source";
    const auto usb = std::find_if(mine.outputs.begin(), mine.outputs.end(),
                                  [](const SnapshotOutput& o) { return o.name == "usb"; });
    ASSERT_NE(usb, mine.outputs.end());
    EXPECT_EQ(usb->status.state, SinkState::Working);

    // Each change moves its own part, and the version.
    const auto bar = [&](int id) {
        for (const SnapshotControl& c : mine.bars) {
            if (c.id == id) {
                return c;
            }
        }
        return SnapshotControl{-1};
    };
    EXPECT_EQ(bar(ids::kLevelBar).value, 40);
    uint64_t version = mine.version;
    rig.engine->Post(commands::SetBar{ids::kLevelBar, 55});
    rig.RunUiWakes();
    EXPECT_EQ(snapshots.Update(mine), kSnapshotControls);
    EXPECT_EQ(bar(ids::kLevelBar).value, 55);
    EXPECT_GT(mine.version, version);
    EXPECT_EQ(mine.controls_version, mine.version);

    rig.engine->Post(commands::SetSwitch{ids::kInvertToggle, true});
    rig.RunUiWakes();
    EXPECT_EQ(snapshots.Update(mine), kSnapshotControls);
    const auto invert =
        std::find_if(mine.switches.begin(), mine.switches.end(),
                     [](const SnapshotControl& c) { return c.id == ids::kInvertToggle; });
    ASSERT_NE(invert, mine.switches.end());
    EXPECT_EQ(invert->value, 1);

    rig.engine->Post(commands::SelectEffect{1});
    rig.RunUiWakes();
    EXPECT_EQ(snapshots.Update(mine) & kSnapshotLists, kSnapshotLists);
    EXPECT_EQ(mine.effects.selected, 1);

    // The channels: "Odd" plays in silence, inverted.
    rig.Cycles(3);
    EXPECT_EQ(snapshots.Update(mine) & kSnapshotChannels, kSnapshotChannels);
    for (int n = 1; n <= kChannelCount; ++n) {
        EXPECT_EQ(mine.channels.lit[static_cast<size_t>(n - 1)], n % 2 == 0) << n;
    }
    EXPECT_EQ(mine.channels.colors[0], rig.canvas.colors.lamps[1]);
    EXPECT_EQ(mine.channels.off_color, rig.canvas.colors.lamps[0]);
    EXPECT_EQ(mine.channels.input_level, 0) << "silence";
    rig.audio.PlayTone(440, kLoud);
    rig.Cycles(2);
    EXPECT_EQ(snapshots.Update(mine) & kSnapshotChannels, kSnapshotChannels);
    EXPECT_GT(mine.channels.input_level, 5000);

    // The outputs and the sources come with the poll.
    rig.device.Unplug();
    rig.sound_choice.Choose("null.monitor");
    EXPECT_EQ(snapshots.Update(mine) & (kSnapshotOutputs | kSnapshotLists), 0u) << "until then";
    rig.engine->OnTimer(ids::kUsbPollTimer);
    EXPECT_EQ(snapshots.Update(mine), kSnapshotOutputs | kSnapshotLists);
    const auto lost = std::find_if(mine.outputs.begin(), mine.outputs.end(),
                                   [](const SnapshotOutput& o) { return o.name == "usb"; });
    ASSERT_NE(lost, mine.outputs.end());
    EXPECT_EQ(lost->status.state, SinkState::Lost);
    EXPECT_EQ(mine.sound_sources.selected, 1);
    EXPECT_EQ(mine.chosen_source, "null.monitor");

    // A fresh reader gets the whole state at once.
    StateSnapshot fresh;
    EXPECT_NE(snapshots.Update(fresh), 0u);
    EXPECT_EQ(fresh.version, mine.version);
    EXPECT_EQ(fresh.bars, mine.bars);
    EXPECT_EQ(fresh.channels, mine.channels);
    EXPECT_EQ(fresh.outputs, mine.outputs);
}

// A page's reader and listeners of the snapshot and the board, added while the worker runs,
// beside the cycles and the commands.
TEST(StateSnapshot, ReadersAndListenersOnOtherThreadsWhileCyclesRun) {
    TempFolder dir;
    WriteFolder(dir);
    Rig rig;
    rig.Make(dir.path);
    rig.audio.PlayTone(440, kLoud);
    rig.engine->StartUp(true);  // the worker runs from here
    StateSnapshots& snapshots = rig.engine->Snapshots();
    std::atomic<uint64_t> heard{0};
    std::atomic<int> board_changes{0};
    const int snapshot_listener = snapshots.AddListener([&](uint64_t version) {
        uint64_t seen = heard.load();
        while (version > seen && !heard.compare_exchange_weak(seen, version)) {
        }
    });
    const int board_listener =
        rig.board.AddListener([&](int, uint32_t) { board_changes.fetch_add(1); });
    std::atomic<bool> stop{false};
    std::atomic<int> went_back{0};
    std::atomic<int> channel_updates{0};
    std::thread reader([&] {
        StateSnapshot mine;
        while (!stop) {
            const uint64_t before = mine.version;
            if ((snapshots.Update(mine) & kSnapshotChannels) != 0) {
                ++channel_updates;
            }
            if (mine.version < before) {
                ++went_back;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    std::thread poster([&] {
        for (int k = 0; k < 20; ++k) {
            rig.engine->Post(commands::SetMode{k % 5});
            rig.engine->Post(commands::NextMode{});
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    EXPECT_TRUE(test_support::WaitFor(
        [&] {
            rig.RunUiWakes();
            return channel_updates > 5 && heard > 0 && board_changes > 0;
        },
        std::chrono::seconds(10)));
    poster.join();
    rig.RunUiWakes();
    snapshots.RemoveListener(snapshot_listener);
    rig.board.RemoveListener(board_listener);
    const uint64_t heard_at_removal = heard;
    std::this_thread::sleep_for(std::chrono::milliseconds(120));  // two cycles or so
    EXPECT_EQ(heard.load(), heard_at_removal) << "a removed listener hears nothing more";
    stop = true;
    reader.join();
    rig.engine->StopWorker();
    EXPECT_EQ(went_back, 0);
    EXPECT_GE(snapshots.Read().version, heard_at_removal);
}

}  // namespace
}  // namespace orbilux
