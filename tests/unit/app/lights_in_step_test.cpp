// SPDX-License-Identifier: GPL-3.0-or-later
// The lights' hold-back in the engine: the own time each cycle measures, the timing check's
// flash in the frames, the check's run and end, and the texts of the figure in use.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/lights_in_step.h"
#include "app/timing_check.h"
#include "engine_fakes.h"
#include "model/control_ids.h"
#include "outputs/hold_back.h"
#include "outputs/indicator_sink.h"
#include "outputs/output_clock.h"
#include "support/fake_click_sound.h"
#include "support/wait_for.h"

namespace orbilux {
namespace {

using testing::RecordingSink;
using testing::Rig;
using testing::TempFolder;
using Kind = SpeakerLatencyReport::Kind;

// The rig's silence, with the moment its newest sound was at the source set by the test.
class TimedInput final : public AudioInput {
  public:
    explicit TimedInput(AudioInput& inner) : inner_(inner) {}
    void Start(const std::string& source) override { inner_.Start(source); }
    bool LatestSamples(int16_t* dst, size_t count) override {
        return inner_.LatestSamples(dst, count);
    }
    std::optional<uint64_t> NewestSoundMs() const override { return sound_ms; }
    std::optional<uint64_t> sound_ms;

  private:
    AudioInput& inner_;
};

SpeakerLatencyReport Speaker(int64_t us, bool bluetooth) {
    SpeakerLatencyReport r;
    r.kind = Kind::Figure;
    r.latency_us = us;
    r.sink_description = "Speaker";
    r.bluetooth = bluetooth;
    return r;
}

// The lamp part of indicator n (rows 5..14) as the window paints it.
uint32_t IndicatorLamp(const IndicatorCanvas& canvas, int n) {
    return canvas.Shown(n)[10 * kIndicatorWidth];
}

bool AllWhite(const LightFrame& f) {
    for (int n = 1; n <= kChannelCount; ++n) {
        if (f.bank[static_cast<size_t>(n)] != 1 ||
            f.lit_colors[static_cast<size_t>(n - 1)] != 0xFFFFFF) {
            return false;
        }
    }
    return true;
}

TEST(EngineHoldBack, CyclesMeasureTheOwnTimeAndShowTheFlashInItsCycle) {
    TempFolder dir;
    Rig rig;
    HoldBack hold(rig.log);
    RecordingSink frames;
    rig.hold_back = &hold;
    rig.extra_sinks = {&frames};
    TimedInput input(rig.audio);
    rig.Make(dir.path, &input);
    rig.engine->StartUp(false);

    for (int i = 0; i < 5; ++i) {
        rig.now_ms += 50;
        input.sound_ms = rig.now_ms - 38;
        rig.Cycles(1);
    }
    // The measured part, and the own time that adds the analysis's rise to it.
    EXPECT_EQ(hold.Decision().capture_ms, 38);
    EXPECT_EQ(hold.Decision().own_ms, 38 + kAnalysisRiseMs);
    EXPECT_FALSE(AllWhite(frames.Last()));

    hold.AskFlash(rig.now_ms + 30);
    rig.now_ms += 20;  // before it
    rig.Cycles(1);
    EXPECT_FALSE(AllWhite(frames.Last()));
    const uint32_t before = IndicatorLamp(rig.canvas, 7);
    ASSERT_NE(before, 0xFFFFFFu);
    rig.now_ms += 50;  // the cycle it falls in
    rig.Cycles(1);
    EXPECT_TRUE(AllWhite(frames.Last()));
    EXPECT_EQ(frames.Last().switched_on & 0x7FFFEu, 0x7FFFEu);
    for (int n = 1; n <= kChannelCount; ++n) {
        EXPECT_EQ(IndicatorLamp(rig.canvas, n), 0xFFFFFFu) << n;
    }
    rig.now_ms += 100;  // over: the lights and indicators go back to the music
    rig.Cycles(1);
    EXPECT_FALSE(AllWhite(frames.Last()));
    EXPECT_EQ(IndicatorLamp(rig.canvas, 7), before);
}

// The analysis's rise the own time adds to the measured part is what the analysis takes: tone
// bursts as the latency benchmark plays them (400 Hz at -6 dBFS for 300 ms, 1.2 to 1.7 s apart,
// onsets on every phase of the cycle) through the engine with the Default preset's settings,
// each cycle reading one delivery more. The time from an onset to the newest sound the first lit
// frame was analysed from is the rise (over every phase, so the wait for the cycle is in it). The
// program's figure is from the real server and capture, which add a few milliseconds.
TEST(EngineHoldBack, TheAnalysisRiseIsWhatTheAnalysisTakesToLightAToneBurst) {
    TempFolder dir;
    std::string settings = "VID = $1234\r\nPID = 42\r\n";
    for (int n = 1; n <= 18; ++n) {
        settings += "OUT" + std::to_string(n) + " = " + std::to_string(n) + "\r\n";
    }
    dir.Write("setting.dat", settings + "Preset = bench\r\n");
    dir.Write("bench.patt",
              "Bright = 11\r\nStep = 40\r\nLevel = 35\r\nARU = 35\r\nEFFECT CMU = 2\r\n"
              "EFFECT SDU = 0\r\nEFFECT FILE = effect.sdu\r\nEFFECT DELAY = 2\r\n");
    dir.Write("effect.sdu", "\r\nAll off\r\n000000000000000000\r\n");

    constexpr int kPin = 9;  // 400 Hz is in band 8, channel 9
    constexpr size_t kDelivery = test::kSamplesPerCycle;
    constexpr size_t kBurst = kSampleRate * 300 / 1000;
    std::vector<int16_t> sound(2 * kSampleRate, 0);  // silence first, as the program starts
    std::vector<size_t> onsets;
    for (size_t b = 0; b < 40; ++b) {
        onsets.push_back(sound.size());
        for (size_t i = 0; i < kBurst; ++i) {
            sound.push_back(static_cast<int16_t>(std::lround(
                16384 * std::sin(2 * M_PI * 400.0 * static_cast<double>(i) / kSampleRate))));
        }
        sound.resize(sound.size() + kSampleRate * 12 / 10 + (b * 2791) % (kSampleRate / 2), 0);
    }
    Rig rig;
    rig.audio.samples = sound;
    rig.Make(dir.path);
    rig.engine->StartUp(false);

    // Each cycle reads the samples before the input's end, which then moves on by a delivery;
    // the newest sample a cycle read when it lit the pin anew.
    std::vector<size_t> lit_at;
    bool was_lit = false;
    for (size_t c = 0; (c + 2) * kDelivery < sound.size(); ++c) {
        const size_t newest = [&] {
            std::lock_guard lock(rig.audio.mutex);
            return rig.audio.end;
        }();
        rig.Cycles(1);
        const bool lit = rig.device.State().pins[kPin - 1] != 0;
        if (lit && !was_lit) {
            lit_at.push_back(newest);
        }
        was_lit = lit;
    }
    std::vector<double> rises;
    for (size_t onset : onsets) {
        const auto it = std::find_if(lit_at.begin(), lit_at.end(),
                                     [&](size_t newest) { return newest > onset; });
        ASSERT_NE(it, lit_at.end());
        ASSERT_LE(*it, onset + kBurst) << "a burst never lit";
        rises.push_back(static_cast<double>(*it - onset) * 1000.0 / kSampleRate);
    }
    // Each burst lit the pin once, and nothing else did.
    EXPECT_EQ(lit_at.size(), onsets.size());
    std::sort(rises.begin(), rises.end());
    const double median = rises[rises.size() / 2];
    std::printf("analysis rise: median %.1f ms, %.1f..%.1f ms; the program adds %d ms\n", median,
                rises.front(), rises.back(), kAnalysisRiseMs);
    EXPECT_NEAR(median, kAnalysisRiseMs, 10.0);
}

// The figure in use reaches the sinks: a frame shown through the output clock waits the
// hold-back LightDelay gives, and one set anew takes the next cycle's frames.
TEST(EngineHoldBack, TheFigureInUseHoldsTheFramesOfEverySinkOnTheClock) {
    TempFolder dir;
    RecordingSink frames;
    OutputClock clock;  // outlives the engine, as in the program
    Rig rig;
    HoldBack hold(rig.log);
    hold.SetSetting({.automatic = false, .by_hand_ms = 400, .trim_ms = 0});
    rig.hold_back = &hold;
    rig.clock = &clock;
    rig.extra_sinks = {&clock.Add(frames)};
    rig.Make(dir.path);
    rig.engine->StartUp(false);
    const auto start = std::chrono::steady_clock::now();
    rig.now_ms += 50;
    rig.Cycles(1);
    if (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(300)) {
        EXPECT_EQ(frames.Shows(), 0) << "held back 400 ms";
    }
    EXPECT_TRUE(test_support::WaitFor([&] { return frames.Shows() == 1; }));

    hold.SetSetting({.automatic = false, .by_hand_ms = 0, .trim_ms = 0});
    rig.now_ms += 50;
    rig.Cycles(1);
    EXPECT_EQ(frames.Shows(), 2) << "nothing held back: shown in its cycle";
}

// An output clock on time the test moves, in step with the frames' clock, and a task that tells
// when the clock has looked at a new time (it shows what is due before it runs its tasks).
class DrivenClock final : public ClockTask {
  public:
    using Steady = std::chrono::steady_clock;
    // Made before the rig's engine, which it outlives.
    DrivenClock() { clock.Attach(*this); }
    ~DrivenClock() override {
        clock.Detach(*this);
        clock.Stop();
    }
    std::optional<Clock::time_point> RunDue(Clock::time_point now) override {
        looked_ms_ =
            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
        return std::nullopt;
    }
    void To(uint64_t ms) {
        now_ms_ = static_cast<int64_t>(ms);
        clock.Moved();
        EXPECT_TRUE(test_support::WaitFor([&] { return looked_ms_ == now_ms_; }))
            << "the clock at " << ms;
    }
    std::atomic<int64_t> now_ms_{0};
    std::atomic<int64_t> looked_ms_{-1};
    OutputClock clock{[this] { return Steady::time_point(std::chrono::milliseconds(now_ms_)); }};
};

// The lamp colour indicator n shows for channel state `state`.
uint32_t LampColour(const IndicatorCanvas& canvas, int n, int32_t state) {
    return canvas.colors.lamps[state == 1 ? static_cast<size_t>(n) : 0];
}

// Every indicator's lamp as `frame` has the channels.
void ExpectIndicatorsShow(const IndicatorCanvas& canvas, const LightFrame& frame,
                          const std::string& when) {
    for (int n = 1; n <= kChannelCount; ++n) {
        EXPECT_EQ(IndicatorLamp(canvas, n),
                  LampColour(canvas, n, frame.bank[static_cast<size_t>(n)]))
            << when << ", indicator " << n;
    }
}

// Silence and no mode: the effect steps one frame a cycle, channel 1 and channel 2 in turn.
void WriteTwoStepEffect(TempFolder& dir) {
    dir.Write("effect.sdu", "\r\nTwo\r\n100000000000000000\r\n010000000000000000\r\n");
    dir.Write("p.patt", "EFFECT CMU = 0\r\nEFFECT FILE = effect.sdu\r\nEFFECT DELAY = 0\r\n");
    dir.Write("setting.dat", "Preset = p\r\n");
}

// The window's indicators are lights too: each cycle's pictures show when its lights do, 150 ms
// later, cycle by cycle; a list change shows in the list at once, its indicators with the lights;
// at exit nothing held shows any more.
TEST(EngineHoldBack, TheIndicatorsAndTheRemotesLampsShowEachCycleWhenItsLightsDo) {
    TempFolder dir;
    WriteTwoStepEffect(dir);
    DrivenClock t;
    Rig rig;
    t.To(rig.now_ms);
    RecordingSink lights;
    IndicatorSink indicators(rig.canvas);
    HoldBack hold(rig.log);
    hold.SetSetting({.automatic = false, .by_hand_ms = 150, .trim_ms = 0});
    rig.hold_back = &hold;
    rig.clock = &t.clock;
    rig.extra_sinks = {&t.clock.Add(lights)};
    rig.indicators = &t.clock.Add(indicators);
    rig.Make(dir.path);
    rig.engine->StartUp(false);
    const IndicatorPicture at_start = rig.canvas.Shown(1);

    // Cycle k at 50 k ms: its lights and indicators wait until 50 k + 150.
    const uint64_t first = rig.now_ms + 50;
    for (uint64_t k = 0; k < 8; ++k) {
        rig.now_ms = first + 50 * k;
        t.To(rig.now_ms);
        rig.Cycles(1);
        t.To(rig.now_ms + 49);
        const std::string when = "cycle " + std::to_string(k);
        if (k < 3) {
            EXPECT_EQ(lights.Shows(), 0) << when;
            EXPECT_EQ(rig.canvas.Shown(1), at_start) << when << ": nothing due yet";
            continue;
        }
        // Shown: the frame of three cycles before, whose channels are not the ones drawn now.
        const LightFrame shown = lights.Last();
        EXPECT_EQ(shown.time_ms, rig.now_ms - 150) << when;
        ExpectIndicatorsShow(rig.canvas, shown, when);
        const int32_t drawn_now =
            rig.engine->WithLock([](EngineState& s) { return s.bank.Entries()[1]; });
        EXPECT_NE(drawn_now, shown.bank[1]) << when << ": the effect steps every cycle";
        EXPECT_NE(IndicatorLamp(rig.canvas, 1), LampColour(rig.canvas, 1, drawn_now)) << when;
        // The phone remote's lamps are lights too.
        const SnapshotChannels remote = rig.engine->Snapshots().Read().channels;
        for (int n = 1; n <= kChannelCount; ++n) {
            EXPECT_EQ(remote.lit[static_cast<size_t>(n - 1)],
                      shown.bank[static_cast<size_t>(n)] != 0)
                << when << ", channel " << n;
        }
    }

    // A new mode: in the list at once; its all-dark indicators 150 ms later, after the cycles
    // held before it.
    const LightFrame before = lights.Last();
    const uint64_t changed = rig.now_ms + 49;  // where the clock is
    rig.board.SetValue(ids::kModeList, 3);
    rig.engine->OnControlEvent(ids::kModeList, ControlEvent::Changed);
    EXPECT_EQ(rig.engine->WithLock([](EngineState& s) { return s.values.cmu_mode; }), 3);
    EXPECT_EQ(rig.board.Value(ids::kModeList), 3);
    ExpectIndicatorsShow(rig.canvas, before, "at the change");
    t.To(changed + 149);
    EXPECT_NE(lights.Last().cycle, before.cycle);
    ExpectIndicatorsShow(rig.canvas, lights.Last(), "just before the change is due");
    t.To(changed + 150);
    for (int n = 1; n <= kChannelCount; ++n) {
        EXPECT_EQ(IndicatorLamp(rig.canvas, n), rig.canvas.colors.lamps[0]) << n;
    }

    // The exit with cycles held: none of them shows after it.
    rig.now_ms += 50;
    t.To(rig.now_ms);
    rig.Cycles(1);
    const IndicatorPicture at_exit = rig.canvas.Shown(1);
    rig.engine->OnMenuItem(ids::kMenuExit);
    ASSERT_TRUE(rig.engine->LoopEnded());
    rig.now_ms += 1000;
    t.now_ms_ = static_cast<int64_t>(rig.now_ms);
    t.clock.Moved();
    EXPECT_EQ(rig.canvas.Shown(1), at_exit);
    EXPECT_EQ(t.clock.Waiting(), 0u);
}

// With nothing held back the indicators show in their cycle, and an action's drawing at once.
TEST(EngineHoldBack, WithNothingHeldBackTheIndicatorsShowAtOnce) {
    TempFolder dir;
    WriteTwoStepEffect(dir);
    DrivenClock t;
    Rig rig;
    t.To(rig.now_ms);
    RecordingSink lights;
    IndicatorSink indicators(rig.canvas);
    rig.clock = &t.clock;
    rig.extra_sinks = {&t.clock.Add(lights)};
    rig.indicators = &t.clock.Add(indicators);
    rig.Make(dir.path);
    rig.engine->StartUp(false);
    for (int k = 0; k < 3; ++k) {
        rig.now_ms += 50;
        rig.Cycles(1);
        ExpectIndicatorsShow(rig.canvas, lights.Last(), "cycle " + std::to_string(k));
    }
    ASSERT_EQ(lights.Last().bank[1] + lights.Last().bank[2], 1) << "one of the two lit";
    rig.board.SetValue(ids::kModeList, 3);
    rig.engine->OnControlEvent(ids::kModeList, ControlEvent::Changed);
    for (int n = 1; n <= kChannelCount; ++n) {
        EXPECT_EQ(IndicatorLamp(rig.canvas, n), rig.canvas.colors.lamps[0]) << n;
    }
    EXPECT_EQ(t.clock.Waiting(), 0u);
}

struct CheckRig {
    std::vector<std::string> lines;
    Log log{LogLevel::Warn, [this](std::string_view l) { lines.emplace_back(l); }};
    HoldBack hold{log};
    test::FakeClickSound clicks;
    uint64_t now = 10'000;
    std::vector<std::function<void()>> queued;  // for the user-interface thread
    TimingCheck check{clicks, hold, [this] { return now; },
                      [this](std::function<void()> fn) { queued.push_back(std::move(fn)); }};
};

TEST(TimingCheck, FlashesWhereTheLightsWouldShowTheClickAndEndsAfter30s) {
    CheckRig r;
    int ended = 0;
    r.check.SetEndedListener([&] { ++ended; });
    for (int i = 0; i < 5; ++i) {
        r.hold.AddOwnTime(20);  // capture to frame
    }
    r.hold.SetReport(Speaker(200'000, true));
    ASSERT_TRUE(r.check.Start("bt.monitor"));
    EXPECT_EQ(r.clicks.Source(), "bt.monitor");
    EXPECT_EQ(r.check.Current(), TimingCheck::State::Running);

    // The frame that would show the click's sound carries the flash: the one made the own time
    // (capture to frame and the analysis's rise) after the click reached the monitor. The clock
    // holds it back with the lights, to 11 200, when the click is heard.
    const int own = 20 + kAnalysisRiseMs;
    const uint64_t flash_at = 11'000 + static_cast<uint64_t>(own);
    ASSERT_TRUE(r.clicks.Click(11'000));
    EXPECT_FALSE(r.hold.FlashDue(flash_at - 1));
    EXPECT_TRUE(r.hold.FlashDue(flash_at));
    EXPECT_EQ(r.hold.HoldBackMs(), 200 - own);
    EXPECT_EQ(flash_at + static_cast<uint64_t>(r.hold.HoldBackMs()), 11'200u);

    // The trim moves the flash while the check runs: the hold-back it rides on.
    r.hold.SetSetting({.automatic = true, .by_hand_ms = 0, .trim_ms = 40});
    ASSERT_TRUE(r.clicks.Click(12'000));
    EXPECT_TRUE(r.hold.FlashDue(12'000 + static_cast<uint64_t>(own)));
    EXPECT_EQ(r.hold.HoldBackMs(), 240 - own);

    // Time up: the next click asks for no flash and the check ends on the interface's thread.
    r.now += TimingCheck::kRunMs;
    ASSERT_TRUE(r.clicks.Click(40'000));
    EXPECT_FALSE(r.hold.FlashDue(40'000 + static_cast<uint64_t>(own)));
    EXPECT_EQ(r.check.Current(), TimingCheck::State::Stopping);
    ASSERT_EQ(r.queued.size(), 1u);
    r.queued[0]();
    EXPECT_EQ(r.check.Current(), TimingCheck::State::Idle);
    EXPECT_FALSE(r.clicks.Playing());
    EXPECT_EQ(ended, 1);
}

TEST(TimingCheck, StopSilencesAndARefusedClickLeavesItIdle) {
    CheckRig r;
    ASSERT_TRUE(r.check.Start(""));
    r.check.Stop();
    EXPECT_FALSE(r.clicks.Playing());
    EXPECT_EQ(r.check.Current(), TimingCheck::State::Idle);
    EXPECT_FALSE(r.clicks.Click(11'000));

    // A stop queued by the time-out but overtaken by a new start does not end the new run.
    ASSERT_TRUE(r.check.Start(""));
    r.now += TimingCheck::kRunMs;
    ASSERT_TRUE(r.clicks.Click(1));
    r.now = 10'000;
    r.check.Stop();
    ASSERT_TRUE(r.check.Start(""));
    r.queued.at(0)();
    EXPECT_EQ(r.check.Current(), TimingCheck::State::Running);
    EXPECT_TRUE(r.clicks.Playing());

    // No click comes (the server gone): the time is up all the same.
    r.check.Stop();
    ASSERT_TRUE(r.check.Start(""));
    EXPECT_FALSE(r.check.StopIfOver());
    r.now += TimingCheck::kRunMs;
    EXPECT_TRUE(r.check.StopIfOver());
    EXPECT_EQ(r.check.Current(), TimingCheck::State::Idle);
    EXPECT_FALSE(r.clicks.Playing());

    r.clicks.Refuse(true);
    EXPECT_FALSE(r.check.Start(""));
    EXPECT_EQ(r.check.Current(), TimingCheck::State::Idle);
}

TEST(HoldBackText, SaysTheFigureAndWhy) {
    const std::map<std::string, std::string> english = {
        {kHeldBackKey, "lights held back %1 ms: %2 reports %3 ms"},
        {kByHandKey, "lights held back %1 ms, set by hand"},
        {kOwnLargerKey, "lights not held back: the program itself takes %1 ms, %2 reports %3 ms"},
        {kNoFigureKey, "lights held back %1 ms: no latency"},
        {kNoSinkKey, "lights not held back: not a monitor"},
        {kBluetoothKey, "the Bluetooth speaker"},
        {kSoundOutputKey, "the sound output"},
        {kTooltipLineKey, "Lights held back %1 ms"},
    };
    const auto text = [&](std::string_view key) { return english.at(std::string(key)); };
    struct Case {
        HoldBackDecision d;
        bool bluetooth;
        const char* said;
        const char* tooltip;
    };
    const Case cases[] = {
        {{146, 200, 54, HoldBackReason::Speakers},
         true,
         "lights held back 146 ms: the Bluetooth speaker reports 200 ms",
         "Lights held back 146 ms"},
        {{0, 30, 54, HoldBackReason::OwnTimeLarger},
         false,
         "lights not held back: the program itself takes 54 ms, the sound output reports 30 ms",
         ""},
        {{300, 0, 54, HoldBackReason::ByHand},
         false,
         "lights held back 300 ms, set by hand",
         "Lights held back 300 ms"},
        {{0, 0, 54, HoldBackReason::NoFigure}, false, "lights held back 0 ms: no latency", ""},
        {{0, 0, 0, HoldBackReason::NoSink}, false, "lights not held back: not a monitor", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HoldBackText(c.d, Speaker(1, c.bluetooth), text), c.said);
        EXPECT_EQ(HoldBackTooltipLine(c.d, text), c.tooltip);
    }
}

}  // namespace
}  // namespace orbilux
