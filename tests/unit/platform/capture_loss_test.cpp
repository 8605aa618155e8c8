// SPDX-License-Identifier: GPL-3.0-or-later
// The engine on a real sound server: when capture is lost while music plays, the lamps must not
// freeze on the last sound.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/linux/sound/pulse_audio_input.h"
#include "support/pulse_server.h"
#include "support/signals.h"
#include "unit/app/engine_fakes.h"

namespace orbilux {
namespace {

using namespace std::chrono_literals;

int Channel(Engine& e, int n) {
    return e.WithLock([n](EngineState& s) { return s.bank.Entry(n); });
}

// Cycles at the program's pace until `done` holds (true) or `count` cycles have run (false).
template <typename Fn>
bool CyclesUntil(testing::Rig& rig, int count, Fn done) {
    for (int i = 0; i < count; ++i) {
        rig.engine->RunCycle();
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// The engine in Manual mode on a real server's null sink, a tone playing: with the stock
// thresholds a -10 dBFS 1000 Hz tone lights channel 11, and the effect that plays in silence
// lights channel 1.
class CaptureLoss : public ::testing::Test {
  protected:
    void SetUp() override {
        dir.Write("m.patt", "EFFECT CMU = 1\r\nLevel = 35\r\n");
        dir.Write("setting.dat", "Preset = m\r\n");
        dir.Write("effect.sdu", "\r\nOne\r\n100000000000000000\r\n");
        ASSERT_TRUE(server.Start()) << server.LogText();
        rig.Make(dir.path, &input);
        rig.engine->StartUp(false);
        input.Start("null.monitor");
        playback = server.Play(test::Sine(1000.0, -10.0, 22050));
        ASSERT_NE(playback, nullptr);
        ASSERT_TRUE(CyclesUntil(rig, 60, [&] { return Channel(*rig.engine, 11) == 1; }));
    }
    void TearDown() override {
        input.Stop();
        server.Stop();  // a playback's write into a suspended sink waits until the server goes
    }

    testing::TempFolder dir;
    test::PulseServer server;
    Log log{LogLevel::Warn, [](std::string_view) {}};
    PulseAudioInput input{log, "", server.ServerAddress()};
    testing::Rig rig;  // after the input, which its engine uses to the end
    std::unique_ptr<test::PulseServer::Playback> playback;
};

TEST_F(CaptureLoss, LostServerCountsAsSilenceAndTheEffectPlays) {
    Engine& e = *rig.engine;

    server.Stop();  // the sound server goes away while the tone plays
    // Silent cycles: channel 11 goes dark, and after the hold the effect lights channel 1.
    EXPECT_TRUE(CyclesUntil(rig, 60, [&] { return Channel(e, 11) == 0 && Channel(e, 1) == 1; }))
        << "channel 11: " << Channel(e, 11) << ", channel 1: " << Channel(e, 1);
}

TEST_F(CaptureLoss, SourceThatStopsDeliveringCountsAsSilence) {
    Engine& e = *rig.engine;

    // A suspended sink (and so its monitor) keeps the stream but sends nothing more.
    ASSERT_EQ(std::system(("PULSE_SERVER=" + server.ServerAddress() +
                           " pactl suspend-sink null 1 >/dev/null 2>&1")
                              .c_str()),
              0);
    EXPECT_TRUE(CyclesUntil(rig, 60, [&] { return Channel(e, 11) == 0 && Channel(e, 1) == 1; }))
        << "channel 11: " << Channel(e, 11) << ", channel 1: " << Channel(e, 1);
}

}  // namespace
}  // namespace orbilux
