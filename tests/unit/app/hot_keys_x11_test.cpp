// SPDX-License-Identifier: GPL-3.0-or-later
// The hot keys through the engine's cycle with the X11 backend, against a private Xvfb server;
// keys pressed with xdotool, as another client (the user's keyboard) would.
#include <gtest/gtest.h>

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

TEST_F(HotKeysX11, HeldCombinationStepsOncePerCycle) {
    Cycle();
    ASSERT_EQ(server_->Run("xdotool keydown shift alt F7"), 0);
    for (int i = 1; i <= 4; ++i) {
        Cycle();
        EXPECT_EQ(Mode(), i);
    }
    ASSERT_EQ(server_->Run("xdotool keyup F7 alt shift"), 0);
    for (int i = 0; i < 2; ++i) {
        Cycle();
        EXPECT_EQ(Mode(), 4);  // released: no more steps
    }
}

}  // namespace
}  // namespace orbilux
