// SPDX-License-Identifier: GPL-3.0-or-later
#include "outputs/hold_back.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_speaker_latency.h"

namespace orbilux {
namespace {

using Kind = SpeakerLatencyReport::Kind;
using R = HoldBackReason;

SpeakerLatencyReport Report(Kind kind, int64_t us = 0) {
    SpeakerLatencyReport r;
    r.kind = kind;
    r.latency_us = us;
    r.sink_description = "BT";
    return r;
}

struct RuleCase {
    const char* what;
    LightDelaySetting setting;
    std::optional<int> speaker_ms;
    bool no_sink;
    int capture_ms;
    int hold_ms;
    HoldBackReason reason;
};

// The own time is the capture-to-frame time measured plus the analysis's rise: a rule that left
// the rise out would hold the lights back by that much too long, and wired speakers (a few tens
// of milliseconds) would never show that nothing can be held back.
TEST(HoldBackRule, Table) {
    constexpr int kRise = kAnalysisRiseMs;
    static_assert(kRise > 40, "a 4096-sample window takes tens of milliseconds to fill");
    const std::vector<RuleCase> cases = {
        {"bluetooth speaker, own time taken off",
         {true, 0, 0},
         200,
         false,
         24,
         176 - kRise,
         R::Speakers},
        {"trim added in auto", {true, 0, 30}, 200, false, 24, 206 - kRise, R::Speakers},
        {"negative trim", {true, 0, -100}, 200, false, 24, 76 - kRise, R::Speakers},
        {"wired: own time larger", {true, 0, 0}, 30, false, 24, 0, R::OwnTimeLarger},
        {"wired, more than the measured part alone",
         {true, 0, 0},
         kRise,
         false,
         24,
         0,
         R::OwnTimeLarger},
        {"trim cannot push below 0", {true, 0, -250}, 200, false, 24, 0, R::OwnTimeLarger},
        {"exactly equal holds nothing", {true, 0, 0}, 24 + kRise, false, 24, 0, R::OwnTimeLarger},
        {"no cycle measured yet: the rise alone",
         {true, 0, 0},
         200,
         false,
         0,
         200 - kRise,
         R::Speakers},
        {"no figure: trim alone", {true, 0, 40}, std::nullopt, false, 24, 40, R::NoFigure},
        {"no figure, negative trim", {true, 0, -40}, std::nullopt, false, 24, 0, R::NoFigure},
        {"not a monitor", {true, 0, 0}, std::nullopt, true, 24, 0, R::NoSink},
        {"by hand ignores server and own time", {false, 300, 90}, 200, false, 24, 300, R::ByHand},
        {"by hand clamped", {false, 5000, 0}, std::nullopt, false, 0, 2000, R::ByHand},
        {"trim out of range clamped", {true, 0, 900}, 700, false, 0, 1200 - kRise, R::Speakers},
    };
    for (const RuleCase& c : cases) {
        const HoldBackDecision d = DecideHoldBack(c.setting, c.speaker_ms, c.no_sink, c.capture_ms);
        EXPECT_EQ(d.hold_ms, c.hold_ms) << c.what;
        EXPECT_EQ(d.reason, c.reason) << c.what;
        EXPECT_EQ(d.capture_ms, c.capture_ms) << c.what;
        EXPECT_EQ(d.own_ms, c.capture_ms + kRise) << c.what;
    }
}

TEST(SpeakerFigureFilter, KeepsTheLastGoodFigureThroughGlitches) {
    SpeakerFigureFilter f;
    auto take = [&](Kind kind, int64_t us) { return f.Take(Report(kind, us)); };
    // Nothing good yet: a zero and an idle null sink's 2 s give no figure.
    EXPECT_EQ(take(Kind::Figure, 0).speaker_ms, std::nullopt);
    EXPECT_TRUE(take(Kind::Figure, 1'985'815).rejected);
    EXPECT_EQ(take(Kind::Figure, 1'985'815).speaker_ms, std::nullopt);
    auto r = take(Kind::Figure, 199'600);
    EXPECT_FALSE(r.rejected);
    EXPECT_EQ(r.speaker_ms, 200);
    // A jump by seconds is a glitch: the last good figure stays.
    r = take(Kind::Figure, 950'000);
    EXPECT_TRUE(r.rejected);
    EXPECT_EQ(r.speaker_ms, 200);
    r = take(Kind::NoFigure, 0);
    EXPECT_TRUE(r.rejected);
    EXPECT_EQ(r.speaker_ms, 200);
    // A real change (Bluetooth off, wired speakers on) is taken.
    r = take(Kind::Figure, 25'000);
    EXPECT_FALSE(r.rejected);
    EXPECT_EQ(r.speaker_ms, 25);
}

TEST(OwnTimeMeter, MedianOfRecentCyclesIgnoresOutliers) {
    OwnTimeMeter m;
    EXPECT_EQ(m.Median(), std::nullopt);
    for (int i = 0; i < 30; ++i) {
        m.Add(50 + (i % 3));  // 50, 51, 52
    }
    m.Add(400);   // one slow cycle moves nothing
    m.Add(-5);    // a clock step is dropped
    m.Add(5000);  // so is this
    EXPECT_EQ(m.Median(), 51);
    // Old cycles leave: after a full window of 80 the median follows.
    for (size_t i = 0; i < OwnTimeMeter::kSamples; ++i) {
        m.Add(80);
    }
    EXPECT_EQ(m.Median(), 80);
}

TEST(HoldBack, FollowsTheSeamAndLogsAnUnusableFigureOnce) {
    std::vector<std::string> lines;
    Log log(LogLevel::Info, [&](std::string_view line) { lines.emplace_back(line); });
    HoldBack hold(log);
    test::FakeSpeakerLatency speakers;
    int changes = 0;
    hold.SetChangeListener([&] { ++changes; });
    speakers.SetChangeListener([&] { hold.SetReport(speakers.Latest()); });

    for (int i = 0; i < 10; ++i) {
        hold.AddOwnTime(24);
    }
    speakers.Set(Report(Kind::Figure, 200'000));
    const int held = 200 - 24 - kAnalysisRiseMs;
    EXPECT_EQ(hold.HoldBackMs(), held);
    EXPECT_EQ(hold.Decision().capture_ms, 24);
    EXPECT_EQ(hold.Decision().speaker_ms, 200);
    const int after_first = changes;
    EXPECT_GE(after_first, 1);

    // The own time wobbling by a millisecond tells no one.
    hold.AddOwnTime(25);
    EXPECT_EQ(changes, after_first);

    speakers.Set(Report(Kind::Figure, 0));
    speakers.Set(Report(Kind::Figure, 1'985'815));
    EXPECT_EQ(hold.HoldBackMs(), held);
    int said = 0;
    for (const std::string& l : lines) {
        said += l.find("no usable latency") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(said, 1);

    // A microphone: nothing to wait for.
    speakers.Set(Report(Kind::NotSink));
    EXPECT_EQ(hold.HoldBackMs(), 0);
    EXPECT_EQ(hold.Decision().reason, R::NoSink);

    hold.SetSetting({.automatic = false, .by_hand_ms = 500, .trim_ms = 0});
    EXPECT_EQ(hold.HoldBackMs(), 500);
    EXPECT_GT(changes, after_first);
}

TEST(HoldBack, FlashIsDueFromItsMomentForItsLength) {
    Log log(LogLevel::Warn, [](std::string_view) {});
    HoldBack hold(log);
    EXPECT_FALSE(hold.FlashDue(1000));
    hold.AskFlash(1200);
    EXPECT_FALSE(hold.FlashDue(1199));
    EXPECT_TRUE(hold.FlashDue(1200));
    EXPECT_TRUE(hold.FlashDue(1200 + HoldBack::kFlashMs - 1));
    EXPECT_FALSE(hold.FlashDue(1200 + HoldBack::kFlashMs));
    EXPECT_FALSE(hold.FlashDue(1250));  // taken: not again
}

}  // namespace
}  // namespace orbilux
