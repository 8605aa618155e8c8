// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard sink against an X server that does not answer: Show keeps returning, and the lamps
// follow the newest beats once the server is back.
#include "outputs/beat_lamp_sink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "model/control_ids.h"
#include "model/main_window_layout.h"
#include "support/fake_lock_keys.h"
#include "support/wait_for.h"

namespace orbilux {
namespace {

using namespace std::chrono_literals;

LightFrame Beats(bool low, bool mid, bool high) {
    LightFrame f;
    f.analysis.beats = {low, mid, high};
    return f;
}

using test_support::WaitFor;

struct Keyboard {
    test::FakeLockKeys keys;
    BeatLamps leds{keys};
    ControlBoard board;
    BeatLampSink sink{leds, board, ""};
    Keyboard() {
        CreateMainWindowControls(board);
        board.SetValue(ids::kKeyboardToggle, 1);
        leds.SaveLockStates();
    }
};

TEST(BeatLampSink, AStalledXServerHoldsUpNoShow) {
    Keyboard k;
    k.keys.StallToggles(true);
    k.sink.Show(Beats(true, false, false));  // Num Lock's toggle hangs
    ASSERT_TRUE(WaitFor([&] { return k.keys.StalledToggles() == 1; }));
    std::atomic<int> shown{0};
    std::thread worker([&] {
        for (int i = 0; i < 40; ++i) {
            k.sink.Show(Beats(i % 2 == 0, i % 3 == 0, i % 5 == 0));
            shown.fetch_add(1);
        }
    });
    const bool all_shown = WaitFor([&] { return shown.load() == 40; });
    k.keys.StallToggles(false);  // before any assertion, so a stuck Show ends
    worker.join();
    EXPECT_TRUE(all_shown) << "Show waited for the X server: " << shown.load() << " of 40";
    k.sink.WaitIdle();
    // The last frame (i = 39): low off, middle on, high off.
    EXPECT_EQ(k.keys.Locks(), (std::array<int, 3>{0, 1, 0}));
    // The hung toggle, then at most the newest frame's three: none of those between.
    EXPECT_LE(k.keys.Toggles().size(), 4u) << k.keys.Toggles();
}

TEST(BeatLampSink, SwitchedOffItLeavesTheLocksAlone) {
    Keyboard k;
    k.board.SetValue(ids::kKeyboardToggle, 0);
    k.sink.Show(Beats(true, true, true));
    k.sink.WaitIdle();
    EXPECT_EQ(k.keys.Log(), "cns");  // only the save's reads
    k.sink.AllOff();
    k.board.SetValue(ids::kKeyboardToggle, 1);
    k.sink.Show(Beats(true, true, true));  // after the all-off: nothing
    EXPECT_EQ(k.keys.Locks(), (std::array<int, 3>{0, 0, 0}));
}

}  // namespace
}  // namespace orbilux
