// SPDX-License-Identifier: GPL-3.0-or-later
// A slow output against the running worker: the cycle keeps its pace while the USB controller
// stalls, and what the controller gets once it is back is the newest frame; the keyboard switch
// waits for a lamp drive stuck on the X server without holding the cycles up.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/engine.h"
#include "engine_fakes.h"
#include "model/control_ids.h"
#include "outputs/device_reports.h"
#include "support/wait_for.h"

namespace orbilux {
namespace {

using namespace std::chrono_literals;
using testing::RecordingSink;
using testing::Rig;
using testing::TempFolder;

using test_support::WaitFor;

TEST(SlowOutputs, AControllerStalledForTwoSecondsDelaysNoCycle) {
    TempFolder dir;
    dir.Write("setting.dat", "VID = $1234\r\nPID = 42\r\n");
    Rig rig;
    RecordingSink counting;  // shown after the USB sink in the same cycle
    rig.extra_sinks = {&counting};
    rig.Make(dir.path);
    rig.engine->StartUp(true);
    ASSERT_TRUE(WaitFor([&] { return counting.Shows() >= 5; }));

    rig.device.StallWrites(true);
    ASSERT_TRUE(WaitFor([&] { return rig.device.StalledWrites() > 0; }));
    const int at_stall = counting.Shows();
    std::this_thread::sleep_for(2s);
    const int during = counting.Shows() - at_stall;
    if (during < 30) {
        rig.device.StallWrites(false);  // let a stuck cycle end, so the test ends
    }
    // 40 at 20 a second; the bound leaves room for a loaded machine.
    ASSERT_GE(during, 30);

    // Still stalled: the cycles stop, and the newest frame is the one waiting to go out.
    rig.engine->StopWorker();
    const LightFrame newest = counting.Last();
    rig.device.ClearReports();
    rig.device.StallWrites(false);
    rig.usb.WaitIdle();
    const std::vector<uint8_t> sent = rig.device.State().Commands();
    // The write under way and the rest of its frame (at most six reports), then the newest frame;
    // none of the 40 frames shown meanwhile.
    ASSERT_GE(sent.size(), 4u);
    EXPECT_LE(sent.size(), 9u);
    const GroupBytes expected = ComposeGroupBytes(rig.board, newest.bank);
    EXPECT_EQ(std::vector<uint8_t>(sent.end() - 3, sent.end()),
              (std::vector<uint8_t>{expected.pc, expected.pb, expected.pd}));
    EXPECT_EQ(rig.device.Misuse(), 0);
}

TEST(SlowOutputs, TheKeyboardSwitchWaitsForAStalledLampDriveWithoutTheEngineMutex) {
    TempFolder dir;
    dir.Write("setting.dat", "KEY_LED = 1\r\nPreset = p\r\n");
    dir.Write("p.patt", "EFFECT CMU = 1\r\nLevel = 35\r\n");
    dir.Write("effect.sdu", "\r\nAll\r\n111111111111111111\r\n");
    Rig rig;
    rig.Make(dir.path);
    rig.engine->StartUp(false);
    rig.Cycles(1);  // silence: the peak holds fall
    const std::array<int, 3> saved = rig.lock_keys.Locks();
    rig.lock_keys.StallToggles(true);  // the X server stops answering
    rig.audio.PlayTone(440, 32767.0 * 0.316);
    rig.engine->RunCycle();  // the beats: the lamps' thread begins a drive and is stuck in it
    ASSERT_TRUE(WaitFor([&] { return rig.lock_keys.StalledToggles() > 0; }));

    rig.board.SetValue(ids::kKeyboardToggle, 0);
    std::thread ui(
        [&] { rig.engine->OnControlEvent(ids::kKeyboardToggle, ControlEvent::Clicked); });
    // The restore waits for the drive; the cycles go on meanwhile.
    std::atomic<bool> cycles_done{false};
    std::thread worker([&] {
        for (int i = 0; i < 5; ++i) {
            rig.engine->RunCycle();
        }
        cycles_done.store(true);
    });
    const bool went_on = WaitFor([&] { return cycles_done.load(); }, 3s);
    rig.lock_keys.StallToggles(false);
    worker.join();
    ui.join();
    EXPECT_TRUE(went_on) << "a cycle waited for the switch's restore";
    // The drive under way ended first; then the restore put the locks back, and nothing drives
    // them since.
    rig.Cycles(3);
    EXPECT_EQ(rig.lock_keys.Locks(), saved);
    EXPECT_EQ(rig.board.Value(ids::kKeyboardToggle), 0);
}

}  // namespace
}  // namespace orbilux
