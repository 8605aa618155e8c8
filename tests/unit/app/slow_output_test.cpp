// SPDX-License-Identifier: GPL-3.0-or-later
// A slow output against the running worker: the cycle keeps its pace while the USB controller
// stalls, and what the controller gets once it is back is the newest frame.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/engine.h"
#include "engine_fakes.h"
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

}  // namespace
}  // namespace orbilux
