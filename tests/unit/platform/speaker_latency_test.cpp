// SPDX-License-Identifier: GPL-3.0-or-later
// The speaker latency against real sound servers: PulseAudio, and PipeWire through
// pipewire-pulse, each with null sinks of their own.
#include "platform/linux/sound/pulse_speaker_latency.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>

#include "support/pipewire_server.h"
#include "support/pulse_server.h"
#include "support/wait_for.h"

namespace orbilux {
namespace {

using namespace std::chrono_literals;
using Kind = SpeakerLatencyReport::Kind;
using test_support::WaitFor;

Log& Quiet() {
    static Log log(LogLevel::Warn, [](std::string_view) {});
    return log;
}

// The configured latency pactl gives for `sink`, microseconds; -1 when not found.
int64_t ConfiguredUs(const std::string& address, const std::string& sink) {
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
        const auto at = line.find("configured ");
        if (ours && at != std::string::npos) {
            return std::stoll(line.substr(at + 11));
        }
    }
    return -1;
}

TEST(PulseSpeakerLatency, ReadsTheMonitoredSinkAndFollowsTheDefault) {
    test::PulseServer server;
    ASSERT_TRUE(server.Start()) << server.LogText();
    ASSERT_GE(server.LoadNullSink("b", "sink_properties=device.description=Speaker_B"), 0);
    ASSERT_GE(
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

}  // namespace
}  // namespace orbilux
