// SPDX-License-Identifier: GPL-3.0-or-later
// The speaker latency against real sound servers: PulseAudio, and PipeWire through
// pipewire-pulse, each with null sinks of their own; and Auto holding the lights back by what a
// PulseAudio tunnel sink of a set latency reports, through the engine and the real capture.
#include "platform/linux/sound/pulse_speaker_latency.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "outputs/hold_back.h"
#include "outputs/output_clock.h"
#include "platform/linux/sound/pulse_audio_input.h"
#include "support/pipewire_server.h"
#include "support/pulse_server.h"
#include "support/signals.h"
#include "support/wait_for.h"
#include "unit/app/engine_fakes.h"

namespace orbilux {
namespace {

using namespace std::chrono_literals;
using Kind = SpeakerLatencyReport::Kind;
using test_support::WaitFor;

Log& Quiet() {
    static Log log(LogLevel::Warn, [](std::string_view) {});
    return log;
}

// A latency pactl gives for `sink` ("Latency: N usec, configured M usec"): the figure after
// `word` ("Latency: " or "configured "), microseconds; -1 when not found.
int64_t PactlUs(const std::string& address, const std::string& sink, const std::string& word) {
    std::string out;
    if (test::RunPactl(address, "list sinks", &out) != 0) {
        return -1;
    }
    std::istringstream in(out);
    std::string line;
    bool ours = false;
    while (std::getline(in, line)) {
        if (line.find("Name: ") != std::string::npos) {
            ours = line.substr(line.find("Name: ") + 6) == sink;
        }
        const auto at = line.find(word);
        if (ours && at != std::string::npos && line.find("configured ") != std::string::npos) {
            return std::stoll(line.substr(at + word.size()));
        }
    }
    return -1;
}

int64_t ConfiguredUs(const std::string& address, const std::string& sink) {
    return PactlUs(address, sink, "configured ");
}

TEST(PulseSpeakerLatency, ReadsTheMonitoredSinkAndFollowsTheDefault) {
    test::PulseServer server;
    ASSERT_TRUE(server.Start()) << server.LogText();
    ASSERT_GE(server.LoadNullSink("b", "sink_properties=device.description=Speaker_B"), 0);
    ASSERT_EQ(
        test::RunPactl(server.ServerAddress(), "load-module module-null-source source_name=mic"),
        0);
    PulseSpeakerLatency speakers(Quiet(), server.ServerAddress());
    std::atomic<int> changes{0};
    speakers.SetChangeListener([&] { ++changes; });

    speakers.Follow("b.monitor");
    ASSERT_TRUE(WaitFor([&] { return speakers.Latest().kind == Kind::Figure; }, 5s));
    SpeakerLatencyReport r = speakers.Latest();
    EXPECT_EQ(r.sink_description, "Speaker_B");
    EXPECT_FALSE(r.bluetooth);
    // PulseAudio's null sink fills and empties on a timer: its figure lies within what it is
    // configured for, which pactl gives.
    const int64_t configured = ConfiguredUs(server.ServerAddress(), "b");
    ASSERT_GT(configured, 0);
    EXPECT_GT(r.latency_us, 0);
    EXPECT_LE(r.latency_us, configured);
    EXPECT_GE(changes.load(), 1);
    std::printf("null sink b: %lld us reported, %lld us configured\n",
                static_cast<long long>(r.latency_us), static_cast<long long>(configured));

    // The default sink's monitor follows the default as it switches.
    ASSERT_EQ(test::RunPactl(server.ServerAddress(), "set-default-sink null"), 0);
    speakers.Follow("@DEFAULT_MONITOR@");
    ASSERT_TRUE(WaitFor([&] { return speakers.Latest().sink_description == "Null Output"; }, 5s));
    ASSERT_EQ(test::RunPactl(server.ServerAddress(), "set-default-sink b"), 0);
    EXPECT_TRUE(WaitFor([&] { return speakers.Latest().sink_description == "Speaker_B"; }, 5s));

    // A sink the server marks as a Bluetooth device's is reported as one.
    ASSERT_GE(server.LoadNullSink("bt",
                                  "\"sink_properties='device.bus=bluetooth "
                                  "device.description=Speaker_BT'\""),
              0);
    speakers.Follow("bt.monitor");
    ASSERT_TRUE(WaitFor([&] { return speakers.Latest().sink_description == "Speaker_BT"; }, 5s));
    EXPECT_TRUE(speakers.Latest().bluetooth);

    // A source that is no sink's monitor has nothing to wait for; nor has one not there.
    speakers.Follow("mic");
    EXPECT_TRUE(WaitFor([&] { return speakers.Latest().kind == Kind::NotSink; }, 5s));
    speakers.Follow("b.monitor");
    ASSERT_TRUE(WaitFor([&] { return speakers.Latest().kind == Kind::Figure; }, 5s));
    speakers.Follow("gone.monitor");
    EXPECT_TRUE(WaitFor([&] { return speakers.Latest().kind == Kind::NotSink; }, 5s));

    // A sink that goes: the report says so without a new Follow.
    speakers.Follow("b.monitor");
    ASSERT_TRUE(WaitFor([&] { return speakers.Latest().kind == Kind::Figure; }, 5s));
    ASSERT_EQ(test::RunPactl(server.ServerAddress(), "unload-module module-null-sink"), 0);
    EXPECT_TRUE(WaitFor([&] { return speakers.Latest().kind == Kind::NotSink; }, 5s));

    // The server lost: no server; back: read again.
    server.Stop();
    EXPECT_TRUE(WaitFor([&] { return speakers.Latest().kind == Kind::NoServer; }, 5s));
}

TEST(PulseSpeakerLatency, PipeWireNullSinkGivesNoFigure) {
    test::PipeWireServer server;
    ASSERT_TRUE(server.Start()) << server.LogText();
    PulseSpeakerLatency speakers(Quiet(), server.ServerAddress());
    speakers.Follow("null.monitor");
    // PipeWire's pulse layer names the sink but reports 0 for a null sink's latency.
    ASSERT_TRUE(WaitFor([&] { return speakers.Latest().kind != Kind::NoServer; }, 10s));
    ASSERT_TRUE(WaitFor([&] { return !speakers.Latest().sink_description.empty(); }, 5s));
    const SpeakerLatencyReport r = speakers.Latest();
    EXPECT_EQ(r.kind, Kind::NoFigure) << r.latency_us;
}

// A tunnel sink of a set latency (module-tunnel-sink latency_msec, to a second server of its
// own) on `server`, named "speakers".
[[nodiscard]] bool LoadTunnelSink(const test::PulseServer& server, const test::PulseServer& far) {
    return test::RunPactl(server.ServerAddress(),
                          "load-module module-tunnel-sink sink_name=speakers sink=null "
                          "latency_msec=100 server=" +
                              far.ServerAddress()) == 0;
}

// A tunnel sink (module-tunnel-sink, to a second server) with latency_msec is the one sink here
// whose server reports a steady latency that can be set: about the set figure, moving by some
// ±20 % with its buffer (null, combine and remap sinks wander by hundreds of milliseconds;
// PipeWire reports 0). Auto holds the lights back by it less the program's own time: the
// analysis's rise and the capture-to-frame time the engine measures on the real capture.
TEST(PulseSpeakerLatency, AutoHoldsTheLightsBackByATunnelSinksFigureLessTheOwnTime) {
    test::PulseServer far;
    test::PulseServer server;
    ASSERT_TRUE(far.Start()) << far.LogText();
    ASSERT_TRUE(server.Start()) << server.LogText();
    ASSERT_TRUE(LoadTunnelSink(server, far));
    testing::TempFolder dir;
    dir.Write("setting.dat", "AudioSource = speakers.monitor\r\n");
    OutputClock clock;  // outlives the engine, as in the program
    PulseAudioInput input(Quiet(), "", server.ServerAddress());
    testing::Rig rig;        // after the input, which its engine uses to the end
    HoldBack hold(rig.log);  // Auto, no trim: setting.dat has neither key
    rig.clock = &clock;
    rig.hold_back = &hold;
    rig.every_sink_on_clock = true;
    rig.steady_frames = true;  // the own time runs from the capture's clock to the frame's
    rig.Make(dir.path, &input);
    PulseSpeakerLatency speakers(Quiet(), server.ServerAddress());
    speakers.SetChangeListener([&] { hold.SetReport(speakers.Latest()); });
    // As the program does: the capture first, then the latency of the sink it records.
    rig.engine->StartUp(true);
    ASSERT_TRUE(WaitFor([&] { return input.Connected(); }, 5s));
    speakers.Follow("speakers.monitor");
    // The music starts while the program runs; the sink says 0 for a moment as it starts.
    auto playback =
        test::WaitPlaying(server.Play(test::Sine(440.0, -10.0, 22050), "speakers"), 5000);
    ASSERT_NE(playback, nullptr);

    // The figure read and the hold-back passed on; the capture-to-frame time is measured over
    // the seconds below (0 to a few milliseconds: the tunnel's monitor delivers small blocks).
    ASSERT_TRUE(WaitFor(
        [&] {
            const HoldBackDecision d = hold.Decision();
            return d.reason == HoldBackReason::Speakers && clock.HoldBack() > 0;
        },
        15s))
        << "reason " << static_cast<int>(hold.Decision().reason) << ", capture to frame "
        << hold.Decision().capture_ms << " ms, held " << clock.HoldBack() << " ms";
    // A sink's first answers after a stream starts are short of its steady figure: the figure in
    // use is the median of the last five, one a second.
    std::this_thread::sleep_for(std::chrono::milliseconds(
        PulseSpeakerLatency::kPollMs * static_cast<int>(PulseSpeakerLatency::kReadings)));
    // What the server reports meanwhile, as pactl reads it.
    std::vector<int64_t> reported_us;
    for (int i = 0; i < 16; ++i) {
        const int64_t us = PactlUs(server.ServerAddress(), "speakers", "Latency: ");
        ASSERT_GT(us, 0);
        reported_us.push_back(us);
        std::this_thread::sleep_for(250ms);
    }
    std::sort(reported_us.begin(), reported_us.end());
    const double reported_ms = static_cast<double>(reported_us[reported_us.size() / 2]) / 1000.0;
    const HoldBackDecision d = hold.Decision();
    const int64_t held = clock.HoldBack();
    std::printf(
        "tunnel sink set to 100 ms: pactl %.1f..%.1f ms, median %.1f; the program read "
        "%d ms, own time %d ms (capture to frame %d ms), figure in use %d ms, lights held back "
        "%lld ms\n",
        static_cast<double>(reported_us.front()) / 1000.0,
        static_cast<double>(reported_us.back()) / 1000.0, reported_ms, d.speaker_ms, d.own_ms,
        d.capture_ms, d.hold_ms, static_cast<long long>(held));
    EXPECT_NEAR(static_cast<double>(d.speaker_ms), reported_ms, 20.0);
    EXPECT_NEAR(static_cast<double>(d.hold_ms), reported_ms - d.own_ms, 20.0);
    // The clock has the figure in use, or one it moved from by less than the step passed on.
    EXPECT_LT(std::abs(held - d.hold_ms), kAutoHoldBackStepMs);

    rig.engine->StopWorker();
    input.Stop();
    playback.reset();
}

}  // namespace
}  // namespace orbilux
