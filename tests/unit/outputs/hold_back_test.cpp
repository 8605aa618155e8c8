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
    int own_ms;
    int hold_ms;
    HoldBackReason reason;
};

TEST(HoldBackRule, Table) {
    const std::vector<RuleCase> cases = {
        {"bluetooth speaker, own time taken off", {true, 0, 0}, 200, false, 54, 146, R::Speakers},
        {"trim added in auto", {true, 0, 30}, 200, false, 54, 176, R::Speakers},
        {"negative trim", {true, 0, -100}, 200, false, 54, 46, R::Speakers},
        {"wired: own time larger", {true, 0, 0}, 30, false, 54, 0, R::OwnTimeLarger},
        {"trim cannot push below 0", {true, 0, -250}, 200, false, 54, 0, R::OwnTimeLarger},
        {"exactly equal holds nothing", {true, 0, 0}, 54, false, 54, 0, R::OwnTimeLarger},
        {"no figure: trim alone", {true, 0, 40}, std::nullopt, false, 54, 40, R::NoFigure},
        {"no figure, negative trim", {true, 0, -40}, std::nullopt, false, 54, 0, R::NoFigure},
        {"not a monitor", {true, 0, 0}, std::nullopt, true, 54, 0, R::NoSink},
        {"by hand ignores server and own time", {false, 300, 90}, 200, false, 54, 300, R::ByHand},
        {"by hand clamped", {false, 5000, 0}, std::nullopt, false, 0, 2000, R::ByHand},
        {"trim out of range clamped", {true, 0, 900}, 100, false, 0, 600, R::Speakers},
    };
    for (const RuleCase& c : cases) {
        const HoldBackDecision d = DecideHoldBack(c.setting, c.speaker_ms, c.no_sink, c.own_ms);
        EXPECT_EQ(d.hold_ms, c.hold_ms) << c.what;
        EXPECT_EQ(d.reason, c.reason) << c.what;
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
        hold.AddOwnTime(54);
    }
    speakers.Set(Report(Kind::Figure, 200'000));
    EXPECT_EQ(hold.HoldBackMs(), 146);
    EXPECT_EQ(hold.Decision().speaker_ms, 200);
    const int after_first = changes;
    EXPECT_GE(after_first, 1);

    // The own time wobbling by a millisecond tells no one.
    hold.AddOwnTime(55);
    EXPECT_EQ(changes, after_first);

    speakers.Set(Report(Kind::Figure, 0));
    speakers.Set(Report(Kind::Figure, 1'985'815));
    EXPECT_EQ(hold.HoldBackMs(), 146);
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
