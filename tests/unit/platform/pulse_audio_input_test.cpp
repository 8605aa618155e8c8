// SPDX-License-Identifier: GPL-3.0-or-later
// The PulseAudio input against a real, private PulseAudio server with a null sink.
#include "platform/linux/sound/pulse_audio_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "analysis/spectrum.h"
#include "support/pulse_server.h"
#include "support/signals.h"
#include "support/wait_for.h"

namespace orbilux {
namespace {

using namespace std::chrono_literals;

using test_support::WaitFor;

// What one analysis read sees.
struct Reading {
    int32_t level = -1;
    int peak_bin = -1;
};

Reading Read(PulseAudioInput& input) {
    static Spectrum spectrum;
    std::vector<float> buf(Spectrum::kBinCount, 0.0f);
    Reading r;
    r.level = spectrum.Read(input, buf.data());
    if (r.level >= 0) {
        r.peak_bin = static_cast<int>(std::max_element(buf.begin() + 1, buf.end()) - buf.begin());
    }
    return r;
}

constexpr double kToneHz = 1000.0;     // bin 185.8
constexpr int32_t kToneLevel = 14000;  // -10 dBFS RMS: amplitude 0.447, peaks about 14650

std::vector<int16_t> Tone() {
    return test::Sine(kToneHz, -10.0, 22050);  // one second, 1000 whole periods: loops cleanly
}

bool HearsTone(PulseAudioInput& input) {
    const Reading r = Read(input);
    return r.level > kToneLevel && (r.peak_bin == 185 || r.peak_bin == 186);
}

bool HearsSilence(PulseAudioInput& input) {
    const Reading r = Read(input);
    return r.level >= 0 && r.level < 50;
}

class PulseAudioInputTest : public ::testing::Test {
  protected:
    Log log_{LogLevel::Debug, [](std::string_view) {}};
};

TEST_F(PulseAudioInputTest, CapturesAToneAndSilence) {
    test::PulseServer server;
    ASSERT_TRUE(server.Start()) << server.LogText();
    PulseAudioInput input(log_, "null.monitor", server.ServerAddress());
    input.Start();
    ASSERT_TRUE(WaitFor([&] { return input.Connected(); }, 5s));
    EXPECT_TRUE(WaitFor([&] { return HearsSilence(input); }, 1s));

    auto playback = server.Play(Tone());
    ASSERT_NE(playback, nullptr);
    EXPECT_TRUE(WaitFor([&] { return HearsTone(input); }, 2s)) << Read(input).level;
    // The ring holds the last 4096 samples in order: a steady tone stays steady.
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(50ms);
        EXPECT_TRUE(HearsTone(input));
    }
    playback->Stop();
    EXPECT_TRUE(WaitFor([&] { return HearsSilence(input); }, 2s)) << Read(input).level;
    input.Stop();
    input.Stop();  // idempotent
    EXPECT_FALSE(input.Connected());
    int16_t dst[16];
    EXPECT_FALSE(input.LatestSamples(dst, 16));
}

// The listener is told of each delivery after its samples can be read, and never again once it
// is taken away.
TEST_F(PulseAudioInputTest, ArrivalListenerHearsEachDeliveryUntilItIsRemoved) {
    test::PulseServer server;
    ASSERT_TRUE(server.Start()) << server.LogText();
    PulseAudioInput input(log_, "", server.ServerAddress());
    std::mutex m;
    int calls = 0;
    bool readable = true;
    input.SetArrivalListener([&] {
        int16_t dst[4096];
        const bool ok = input.LatestSamples(dst, 4096);
        std::lock_guard lock(m);
        ++calls;
        readable = readable && ok;
    });
    auto count = [&] {
        std::lock_guard lock(m);
        return calls;
    };
    input.Start("null.monitor");
    ASSERT_TRUE(WaitFor([&] { return input.Connected(); }, 5s));
    auto playback = server.Play(Tone());
    ASSERT_NE(playback, nullptr);
    EXPECT_TRUE(WaitFor([&] { return count() >= 5; }, 5s));
    input.SetArrivalListener({});
    const int after = count();
    std::this_thread::sleep_for(300ms);  // several deliveries
    EXPECT_EQ(count(), after);
    std::lock_guard lock(m);
    EXPECT_TRUE(readable);
}

TEST_F(PulseAudioInputTest, WaitsForAServerThatStartsLater) {
    test::PulseServer server;  // not started yet
    PulseAudioInput input(log_, "null.monitor", server.ServerAddress());
    input.Start();
    std::this_thread::sleep_for(300ms);
    int16_t dst[4096];
    std::fill(std::begin(dst), std::end(dst), int16_t{77});
    EXPECT_FALSE(input.LatestSamples(dst, 4096));
    EXPECT_EQ(dst[0], 77);  // untouched
    EXPECT_EQ(Read(input).level, -1);
    EXPECT_FALSE(input.Connected());

    ASSERT_TRUE(server.Start()) << server.LogText();
    EXPECT_TRUE(WaitFor([&] { return input.Connected(); }, 4s));
    auto playback = server.Play(Tone());
    ASSERT_NE(playback, nullptr);
    EXPECT_TRUE(WaitFor([&] { return HearsTone(input); }, 2s)) << Read(input).level;
}

TEST_F(PulseAudioInputTest, ReconnectsWhenTheServerComesBack) {
    test::PulseServer server;
    ASSERT_TRUE(server.Start()) << server.LogText();
    PulseAudioInput input(log_, "null.monitor", server.ServerAddress());
    input.Start();
    ASSERT_TRUE(WaitFor([&] { return input.Connected(); }, 5s));
    {
        auto playback = server.Play(Tone());
        ASSERT_NE(playback, nullptr);
        EXPECT_TRUE(WaitFor([&] { return HearsTone(input); }, 2s));
        server.Stop();
        EXPECT_TRUE(WaitFor([&] { return !input.Connected(); }, 2s));
    }
    EXPECT_EQ(Read(input).level, -1);

    ASSERT_TRUE(server.Start()) << server.LogText();
    EXPECT_TRUE(WaitFor([&] { return input.Connected(); }, 4s));
    // A new connection starts from silence, not from the sound heard before the break.
    EXPECT_LT(Read(input).level, kToneLevel);
    auto playback = server.Play(Tone());
    ASSERT_NE(playback, nullptr);
    EXPECT_TRUE(WaitFor([&] { return HearsTone(input); }, 2s)) << Read(input).level;
}

TEST_F(PulseAudioInputTest, MissingSourceIsRetriedQuietly) {
    test::PulseServer server;
    ASSERT_TRUE(server.Start()) << server.LogText();
    PulseAudioInput input(log_, "no-such-source", server.ServerAddress());
    input.Start();
    std::this_thread::sleep_for(1500ms);  // at least one retry
    EXPECT_FALSE(input.Connected());
    EXPECT_EQ(Read(input).level, -1);
}

}  // namespace
}  // namespace orbilux
