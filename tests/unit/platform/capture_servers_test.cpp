// SPDX-License-Identifier: GPL-3.0-or-later
// Capture against both real sound servers a desktop may run: PulseAudio, and PipeWire through
// pipewire-pulse. Two null sinks "a" and "b" each; a tone of its own frequency plays into each,
// so the peak of the spectrum says which source is being recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "analysis/spectrum.h"
#include "platform/linux/sound/pulse_audio_input.h"
#include "support/pipewire_server.h"
#include "support/pulse_server.h"
#include "support/signals.h"
#include "support/wait_for.h"

namespace orbilux {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using test_support::WaitFor;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

constexpr double kToneAHz = 1000.0;  // bins 185, 186
constexpr double kToneBHz = 3000.0;  // bins 557, 558
constexpr int32_t kLoud = 8000;      // -10 dBFS RMS peaks at about 14650

int BinOf(double hz) {
    return static_cast<int>(hz * 4096.0 / kSampleRate);
}

// What one analysis cycle hears: -1 nothing readable, 0 silence, else the tone's frequency.
double Heard(PulseAudioInput& input) {
    thread_local Spectrum spectrum;
    std::vector<float> buf(Spectrum::kBinCount, 0.0f);
    const int32_t level = spectrum.Read(input, buf.data());
    if (level < 0) {
        return -1;
    }
    if (level < kLoud) {
        return 0;
    }
    const int peak = static_cast<int>(std::max_element(buf.begin() + 1, buf.end()) - buf.begin());
    for (const double hz : {kToneAHz, kToneBHz}) {
        if (peak == BinOf(hz) || peak == BinOf(hz) + 1) {
            return hz;
        }
    }
    return 1;  // loud, but neither tone
}

std::vector<int16_t> Tone(double hz) {
    return test::Sine(hz, -10.0, 22050);  // one second of whole periods: loops cleanly
}

bool Listed(PulseAudioInput& input, const std::string& name) {
    const auto s = input.Sources();
    return std::any_of(s.begin(), s.end(), [&](const SoundSource& x) { return x.name == name; });
}

// Log lines kept for the checks; lines come from the client's thread.
struct LogLines {
    std::mutex mutex;
    std::vector<std::string> lines;
    size_t Count(const std::string& part) {
        std::lock_guard lock(mutex);
        return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const auto& l) {
            return l.find(part) != std::string::npos;
        }));
    }
};

template <typename Server>
class CaptureServers : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Start()) << server_.LogText();
        sink_a_ = server_.LoadNullSink("a", "sink_properties=device.description=SinkA");
        sink_b_ = server_.LoadNullSink("b", "sink_properties=device.description=SinkB");
        ASSERT_GE(sink_a_, 0);
        ASSERT_GE(sink_b_, 0);
    }

    std::unique_ptr<PulseAudioInput> Input(const std::string& source) {
        auto input = std::make_unique<PulseAudioInput>(log_, source, server_.ServerAddress());
        input->Start();
        return input;
    }

    // Prints a measured figure for docs/performance.md; asserted nowhere.
    void Figure(const std::string& what, double ms) {
        std::printf("[figure] %s %s: %.0f ms\n",
                    ::testing::UnitTest::GetInstance()->current_test_info()->type_param(),
                    what.c_str(), ms);
        RecordProperty(what, std::to_string(static_cast<int>(ms)));
    }

    Server server_;
    int sink_a_ = -1;
    int sink_b_ = -1;
    LogLines log_lines_;
    Log log_{LogLevel::Debug, [this](std::string_view line) {
                 std::lock_guard lock(log_lines_.mutex);
                 log_lines_.lines.emplace_back(line);
             }};
};

using Servers = ::testing::Types<test::PulseServer, test::PipeWireServer>;
class ServerNames {
  public:
    template <typename T>
    static std::string GetName(int) {
        return std::is_same_v<T, test::PulseServer> ? "PulseAudio" : "PipeWire";
    }
};
TYPED_TEST_SUITE(CaptureServers, Servers, ServerNames);

TYPED_TEST(CaptureServers, ListsEverySourceAndFollowsThemAppearingAndGoing) {
    auto input = this->Input("a.monitor");
    ASSERT_TRUE(
        WaitFor([&] { return Listed(*input, "a.monitor") && Listed(*input, "b.monitor"); }, 5s));
    const auto sources = input->Sources();
    const auto b = std::find_if(sources.begin(), sources.end(),
                                [](const SoundSource& s) { return s.name == "b.monitor"; });
    ASSERT_NE(b, sources.end());
    EXPECT_NE(b->description.find("SinkB"), std::string::npos) << b->description;

    const int late = this->server_.LoadNullSink("c");
    ASSERT_GE(late, 0);
    EXPECT_TRUE(WaitFor([&] { return Listed(*input, "c.monitor"); }, 3s));
    ASSERT_TRUE(this->server_.UnloadModule(late));
    EXPECT_TRUE(WaitFor([&] { return !Listed(*input, "c.monitor"); }, 3s));
    EXPECT_TRUE(Listed(*input, "a.monitor"));

    // The one-shot listing of --list-sources sees the same sources.
    const auto once = PulseAudioInput::ListSources(this->server_.ServerAddress(), 3000);
    ASSERT_TRUE(once.has_value());
    EXPECT_EQ(*once, input->Sources());
    EXPECT_FALSE(PulseAudioInput::ListSources("unix:/nonexistent/native", 1000).has_value());
}

TYPED_TEST(CaptureServers, ChoosingAnotherSourceMovesCaptureAtOnce) {
    auto tone_a = this->server_.Play(Tone(kToneAHz), "a");
    auto tone_b = this->server_.Play(Tone(kToneBHz), "b");
    ASSERT_TRUE(tone_a && tone_b);
    auto input = this->Input("a.monitor");
    ASSERT_TRUE(WaitFor([&] { return Heard(*input) == kToneAHz; }, 5s)) << Heard(*input);
    // Long enough for a's sound to fill the whole ring (371 ms), not only what one read takes.
    std::this_thread::sleep_for(400ms);
    ASSERT_EQ(Heard(*input), kToneAHz);

    const auto chosen = Clock::now();
    input->Choose("b.monitor");
    EXPECT_EQ(input->Chosen(), "b.monitor");
    // From the switch on only b's tone is heard, never a's again.
    bool heard_a = false;
    ASSERT_TRUE(WaitFor(
        [&] {
            const double h = Heard(*input);
            heard_a = heard_a || h == kToneAHz;
            return h == kToneBHz;
        },
        3s));
    this->Figure("switch to first sound of the new source", Ms(Clock::now() - chosen));
    EXPECT_FALSE(heard_a);
    for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(Heard(*input), kToneBHz);
    }
    EXPECT_EQ(input->CurrentDescription().find("SinkB") != std::string::npos, true)
        << input->CurrentDescription();
    EXPECT_EQ(input->State(), SoundInputState::Sound);
}

TYPED_TEST(CaptureServers, ChosenSourceThatGoesAwayIsSilentThenComesBack) {
    auto tone_a = this->server_.Play(Tone(kToneAHz), "a");
    ASSERT_TRUE(tone_a);
    auto input = this->Input("b.monitor");
    {
        auto tone_b = this->server_.Play(Tone(kToneBHz), "b");
        ASSERT_TRUE(tone_b);
        ASSERT_TRUE(WaitFor([&] { return Heard(*input) == kToneBHz; }, 5s)) << Heard(*input);
    }
    ASSERT_TRUE(this->server_.UnloadModule(this->sink_b_));
    ASSERT_TRUE(WaitFor([&] { return input->State() == SoundInputState::NoSource; }, 3s));
    // Silence, not the other sink's tone, for as long as b is away.
    const auto away_until = Clock::now() + 1500ms;
    while (Clock::now() < away_until) {
        const double h = Heard(*input);
        ASSERT_TRUE(h == -1 || h == 0) << h;
        std::this_thread::sleep_for(50ms);
    }

    const auto back = Clock::now();
    ASSERT_GE(this->server_.LoadNullSink("b"), 0);
    ASSERT_TRUE(WaitFor([&] { return input->Connected(); }, 5s));
    this->Figure("source back to recording", Ms(Clock::now() - back));
    auto tone_b = this->server_.Play(Tone(kToneBHz), "b");
    ASSERT_TRUE(tone_b);
    ASSERT_TRUE(WaitFor([&] { return Heard(*input) == kToneBHz; }, 5s)) << Heard(*input);
    this->Figure("source back to the first sound heard", Ms(Clock::now() - back));
    // One line for the loss and one for the return, none per cycle.
    EXPECT_EQ(this->log_lines_.Count("went away"), 1u);
    EXPECT_EQ(this->log_lines_.Count("is there"), 1u);
    EXPECT_LE(this->log_lines_.lines.size(), 4u);
}

// A concrete source is recorded from that source only: another client asking to move the stream,
// a new default, or the source going away (which both servers answer by moving the streams on
// it elsewhere unless they may not) never bring another source's sound.
TYPED_TEST(CaptureServers, ConcreteSourceNeverMoves) {
    const std::string address = this->server_.ServerAddress();
    auto tone_a = this->server_.Play(Tone(kToneAHz), "a");
    auto tone_b = this->server_.Play(Tone(kToneBHz), "b");
    ASSERT_TRUE(tone_a && tone_b);
    auto input = this->Input("a.monitor");
    ASSERT_TRUE(WaitFor([&] { return Heard(*input) == kToneAHz; }, 5s)) << Heard(*input);
    auto still_a = [&](std::chrono::milliseconds span) {
        const auto until = Clock::now() + span;
        while (Clock::now() < until) {
            if (Heard(*input) != kToneAHz) {
                return false;
            }
            std::this_thread::sleep_for(50ms);
        }
        return true;
    };

    // Every recording stream asked to move to b's monitor, as a mixer would.
    std::string outputs;
    ASSERT_EQ(test::RunPactl(address, "list short source-outputs", &outputs), 0);
    std::istringstream lines(outputs);
    std::string line;
    int asked = 0;
    while (std::getline(lines, line)) {
        if (!line.empty()) {
            test::RunPactl(address,
                           "move-source-output " + line.substr(0, line.find('\t')) + " b.monitor");
            ++asked;
        }
    }
    EXPECT_GE(asked, 1) << outputs;
    EXPECT_TRUE(still_a(600ms)) << Heard(*input);

    ASSERT_EQ(test::RunPactl(address, "set-default-source b.monitor"), 0);
    EXPECT_TRUE(still_a(600ms)) << Heard(*input);

    // The rescue of streams whose source went away (a module on older PulseAudio, the core's own
    // on newer ones and PipeWire's policy) must not take this one.
    test::RunPactl(address, "load-module module-rescue-streams");
    ASSERT_TRUE(this->server_.UnloadModule(this->sink_a_));
    ASSERT_TRUE(WaitFor([&] { return input->State() == SoundInputState::NoSource; }, 3s));
    const auto away_until = Clock::now() + 1500ms;
    while (Clock::now() < away_until) {
        const double h = Heard(*input);
        ASSERT_TRUE(h == -1 || h == 0) << h;
        std::this_thread::sleep_for(50ms);
    }
}

TYPED_TEST(CaptureServers, ChosenSourceNotThereYetIsSilentNotTheDefault) {
    auto tone_a = this->server_.Play(Tone(kToneAHz), "a");
    ASSERT_TRUE(tone_a);
    auto input = this->Input("late.monitor");
    ASSERT_TRUE(WaitFor([&] { return input->State() == SoundInputState::NoSource; }, 5s));
    const auto until = Clock::now() + 1500ms;
    while (Clock::now() < until) {
        const double h = Heard(*input);
        ASSERT_TRUE(h == -1 || h == 0) << h;
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(this->log_lines_.Count("is not there"), 1u);

    ASSERT_GE(this->server_.LoadNullSink("late"), 0);
    auto tone_late = this->server_.Play(Tone(kToneBHz), "late");
    ASSERT_TRUE(tone_late);
    EXPECT_TRUE(WaitFor([&] { return Heard(*input) == kToneBHz; }, 5s)) << Heard(*input);
}

// After the restart the old server's sound is never heard again, though it filled the ring.
TYPED_TEST(CaptureServers, ServerRestartKeepsTheChosenName) {
    auto input = this->Input("null.monitor");
    {
        auto tone = this->server_.Play(Tone(kToneBHz), "null");
        ASSERT_TRUE(tone);
        ASSERT_TRUE(WaitFor([&] { return Heard(*input) == kToneBHz; }, 5s));
        std::this_thread::sleep_for(400ms);  // the whole ring (371 ms) holds the tone
        ASSERT_EQ(Heard(*input), kToneBHz);
        this->server_.Stop();
    }
    EXPECT_TRUE(WaitFor([&] { return input->State() == SoundInputState::NoServer; }, 3s));
    ASSERT_TRUE(this->server_.Start()) << this->server_.LogText();
    EXPECT_EQ(input->Chosen(), "null.monitor");
    auto tone = this->server_.Play(Tone(kToneAHz), "null");
    ASSERT_TRUE(tone);
    bool heard_old = false;
    EXPECT_TRUE(WaitFor(
        [&] {
            const double h = Heard(*input);
            heard_old = heard_old || h == kToneBHz;
            return h == kToneAHz;
        },
        6s))
        << Heard(*input);
    EXPECT_FALSE(heard_old);
    EXPECT_EQ(this->log_lines_.Count("lost"), 1u);
    EXPECT_EQ(this->log_lines_.Count("is back"), 1u);
}

TYPED_TEST(CaptureServers, DefaultFollowsTheServersDefault) {
    ASSERT_EQ(test::RunPactl(this->server_.ServerAddress(), "set-default-sink b"), 0);
    ASSERT_EQ(test::RunPactl(this->server_.ServerAddress(), "set-default-source b.monitor"), 0);
    auto tone_b = this->server_.Play(Tone(kToneBHz), "b");
    ASSERT_TRUE(tone_b);
    for (const std::string name : {"", "@DEFAULT_MONITOR@"}) {
        auto input = this->Input(name);
        EXPECT_TRUE(WaitFor([&] { return Heard(*input) == kToneBHz; }, 5s))
            << "'" << name << "' " << Heard(*input);
    }
}

}  // namespace
}  // namespace orbilux
