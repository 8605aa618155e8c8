// SPDX-License-Identifier: GPL-3.0-or-later
// The hot keys through the engine's cycle with the X11 backend, against a private Xvfb server;
// keys pressed with xdotool, as another client (the user's keyboard) would.
#include <gtest/gtest.h>

#include "app/hot_keys.h"
#include "engine_fakes.h"
#include "platform/linux/keys/x11_key_state.h"
#include "support/xvfb_suite.h"

namespace orbilux {
namespace {

using testing::Rig;
using testing::TempFolder;

class HotKeysX11 : public XvfbSuite {
  protected:
    void SetUp() override {
        keys_ = std::make_unique<X11KeyState>();
        ASSERT_TRUE(keys_->Available());
        rig_.Make(dir_.path, nullptr, keys_.get());
        rig_.engine->StartUp(false);
    }
    void TearDown() override { server_->Run("xdotool keyup shift alt F7"); }

    int Mode() {
        return rig_.engine->WithLock([](EngineState& s) { return s.values.cmu_mode; });
    }
    // One cycle, with the events of every key sent so far arrived (as they have, in the program,
    // long before the next cycle).
    void Cycle() {
        keys_->SyncWithServer();
        rig_.engine->RunCycle();
    }

    TempFolder dir_;
    Rig rig_;
    std::unique_ptr<X11KeyState> keys_;
};

TEST_F(HotKeysX11, TapOfTenMillisecondsBetweenCyclesStepsTheModeOnce) {
    Cycle();
    ASSERT_EQ(Mode(), 0);
    // Pressed and released again before the next cycle looks.
    ASSERT_EQ(server_->Run("xdotool keydown shift alt F7 sleep 0.01 keyup F7 alt shift"), 0);
    Cycle();
    EXPECT_EQ(Mode(), 1);
    for (int i = 0; i < 3; ++i) {
        Cycle();
    }
    EXPECT_EQ(Mode(), 1);
}

// Holds of 100 ms, 300 ms and 1.5 s, as the cycles (50 ms each) see them: down in 2, 6 and 30
// cycles. A tap steps once; only a hold past the repeat delay steps again, once per cycle.
TEST_F(HotKeysX11, AHoldStepsOnceUntilTheRepeatDelayThenEveryCycle) {
    struct Case {
        int cycles_down;
        int steps;
    };
    const Case cases[] = {{2, 1}, {6, 1}, {30, 30 - KeyRepeat::kRepeatDelayCycles}};
    Cycle();
    for (const Case& c : cases) {
        int steps = 0;
        int mode = Mode();
        // Counted as mode changes, one at most per cycle: the mode list wraps.
        const auto count = [&] {
            Cycle();
            steps += Mode() != mode ? 1 : 0;
            mode = Mode();
        };
        ASSERT_EQ(server_->Run("xdotool keydown shift alt F7"), 0);
        for (int n = 0; n < c.cycles_down; ++n) {
            count();
        }
        ASSERT_EQ(server_->Run("xdotool keyup F7 alt shift"), 0);
        for (int n = 0; n < 3; ++n) {
            count();  // released: no more steps
        }
        EXPECT_EQ(steps, c.steps) << c.cycles_down << " cycles held";
    }
}

}  // namespace
}  // namespace orbilux
