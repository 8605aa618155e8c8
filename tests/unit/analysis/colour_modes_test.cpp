// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/colour_modes.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "model/control_ids.h"
#include "model/main_window_layout.h"
#include "support/fake_random_source.h"

namespace orbilux {
namespace {

struct Fixture {
    ControlBoard board;
    IndicatorCanvas canvas;
    ChannelBank bank{board, canvas};
    BandAnalyzer analyzer;
    ModeState state;
    test::ScriptedRandom random;
    Fixture() { CreateMainWindowControls(board); }

    void Apply(int mode, int aru_period = 1) {
        bank.ResetPortBytes();
        ApplyModeRule(mode, aru_period, state, analyzer, board, bank, canvas, random);
    }
    void SetThresholds(int t) {
        for (int ch = 1; ch <= 18; ++ch) {
            board.SetValue(ids::ThresholdBarId(ch), t);
        }
    }
    std::set<int> Lit() const {
        std::set<int> on;
        for (int ch = 1; ch <= 18; ++ch) {
            if (bank.Entry(ch) == 1) {
                on.insert(ch);
            }
        }
        return on;
    }
    // Rows of the bar shown in channel ch's indicator.
    int BarRows(int ch) const {
        const IndicatorPicture p = canvas.Shown(ch);
        int rows = 0;
        for (int row = 20; row < 80; ++row) {
            // Grid rows are drawn over the bar; count bar rows between them.
            if (p[static_cast<size_t>(row * 8)] == canvas.colors.spectr) {
                ++rows;
            }
        }
        return rows;
    }
};

TEST(ManualMode, ChannelOnWhenLevelExceedsThreshold) {
    struct Case {
        int threshold;
        float level;
        bool on;
    };
    const Case cases[] = {
        {15, 15.0f, false}, {15, 15.01f, true}, {15, 14.9f, false}, {0, 0.0f, false},
        {0, 0.001f, true},  {39, 39.0f, false}, {39, 39.5f, true},  {39, 45.0f, true},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.SetThresholds(c.threshold);
        f.analyzer.bands.fill(c.level);
        f.Apply(kModeManual);
        EXPECT_EQ(f.Lit().size(), c.on ? 18u : 0u) << c.threshold << " " << c.level;
        EXPECT_EQ(f.state.sound_hold, 20);
    }
}

TEST(ManualMode, EachIndicatorGetsItsOwnLampAndBar) {
    Fixture f;
    for (int b = 0; b < 18; ++b) {
        f.analyzer.bands[static_cast<size_t>(b)] = static_cast<float>(b * 2 + 1);  // 1, 3, .. 35
    }
    f.Apply(kModeManual);
    for (int ch = 1; ch <= 18; ++ch) {
        const float level = static_cast<float>((ch - 1) * 2 + 1);
        EXPECT_EQ(f.bank.Entry(ch), level > 15.0f ? 1 : 0) << ch;
        const IndicatorPicture p = f.canvas.Shown(ch);
        EXPECT_EQ(p[8 * 10], level > 15.0f ? f.canvas.colors.lamps[static_cast<size_t>(ch)]
                                           : f.canvas.colors.lamps[0])
            << ch;
        // 2 rows per level unit, full at 30; grid rows 77, 74, ... sit on top of the bar.
        const int rows = static_cast<int>(std::min(level, 30.0f) * 2);
        int grid_in_bar = 0;
        for (int row = 80 - rows; row < 80; ++row) {
            grid_in_bar += (row % 3 == 2) ? 1 : 0;
        }
        EXPECT_EQ(f.BarRows(ch), rows - grid_in_bar) << ch;
    }
    // Drawing clamped the levels above 30, after the rule used them (channel 18: 35 > 15, on).
    EXPECT_EQ(f.analyzer.bands[17], 30.0f);
    EXPECT_EQ(f.analyzer.bands[16], 30.0f);  // 33
    EXPECT_EQ(f.analyzer.bands[14], 29.0f);
}

TEST(ModeRules, SoundHoldAndAruCounterInEveryMode) {
    for (int mode : {0, 1, 2, 3, 4, 5, 6, 7, 100, -3}) {
        Fixture f;
        f.state.sound_hold = 5;
        std::vector<int> counters;
        for (int i = 0; i < 5; ++i) {
            f.Apply(mode, 3);
            counters.push_back(f.state.aru_counter);
        }
        EXPECT_EQ(f.state.sound_hold, mode > 0 ? 20 : 5) << mode;
        EXPECT_EQ(counters, (std::vector<int>{1, 2, 0, 1, 2})) << mode;
    }
    Fixture f;
    for (int i = 0; i < 3; ++i) {
        f.Apply(kModeAuto, 1);
        EXPECT_EQ(f.state.aru_counter, 0);
    }
}

TEST(ModeRules, UnknownModeLeavesChannelsAlone) {
    Fixture f;
    f.bank.Set(3, 1);
    f.bank.Set(9, 1);
    f.analyzer.bands.fill(50.0f);
    f.SetThresholds(0);
    for (int mode : {0, 6, 42}) {
        f.Apply(mode);
        EXPECT_EQ(f.Lit(), (std::set<int>{3, 9})) << mode;
        EXPECT_EQ(f.board.Value(ids::ThresholdBarId(1)), 0);
    }
}

TEST(AutoMode, ThresholdsFollowTheBands) {
    struct Case {
        int threshold;
        float level;
        int aru_period;  // 1: the counter is always 0; 5: the first cycle leaves it at 1
        bool on;
        int threshold_after;
    };
    const Case cases[] = {
        {10, 12.4f, 5, true, 12},   // exceeded: jumps up to round(L)
        {10, 12.5f, 5, true, 12},   // ties to even
        {2, 2.5f, 1, true, 2},      // exceeded, round(2.5) = 2
        {10, 50.0f, 1, true, 39},   // the bar holds at most 39
        {39, 50.0f, 5, true, 39},   // stays at 39 and on
        {10, 3.2f, 5, false, 10},   // not exceeded, counter not 0: unchanged
        {10, 3.2f, 1, false, 4},    // counter 0: round(L + 1)
        {10, 9.5f, 1, false, 10},   // round(10.5) = 10
        {10, 10.0f, 1, false, 11},  // equal is not exceeded, moves up by one
        {10, 2.5f, 1, false, 4},    // round(3.5) = 4
        {0, 0.0f, 1, false, 1},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.SetThresholds(c.threshold);
        f.analyzer.bands.fill(c.level);
        f.Apply(kModeAuto, c.aru_period);
        for (int ch = 1; ch <= 18; ++ch) {
            EXPECT_EQ(f.bank.Entry(ch), c.on ? 1 : 0) << c.threshold << " " << c.level;
            EXPECT_EQ(f.board.Value(ids::ThresholdBarId(ch)), c.threshold_after)
                << c.threshold << " " << c.level << " period " << c.aru_period;
        }
    }
}

TEST(AutoMode, UnexceededThresholdsMoveOncePerPeriod) {
    Fixture f;
    f.SetThresholds(20);
    f.analyzer.bands.fill(5.0f);
    std::vector<int> seen;
    for (int i = 0; i < 6; ++i) {
        f.Apply(kModeAuto, 3);
        seen.push_back(f.board.Value(ids::ThresholdBarId(7)));
        f.board.SetValue(ids::ThresholdBarId(7), 20);
    }
    // Counter runs 1, 2, 0, 1, 2, 0: only the third and sixth cycles move the bar.
    EXPECT_EQ(seen, (std::vector<int>{20, 20, 6, 20, 20, 6}));
}

TEST(RandomMode, OneThresholdPerCycleAndADrawPerBand) {
    Fixture f;
    // R = 13 + 26 = 39; then the 18 draws.
    f.random.script = {13, 40, 39, 0, 40, 20, 40, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 40};
    f.analyzer.bands.fill(99.0f);
    f.Apply(kModeRandom);
    EXPECT_EQ(f.random.asked.size(), 19u);
    EXPECT_EQ(f.random.asked[0], 13);
    for (size_t i = 1; i < f.random.asked.size(); ++i) {
        EXPECT_EQ(f.random.asked[i], 40);
    }
    EXPECT_EQ(f.Lit(), (std::set<int>{1, 4, 6, 18}));  // only draws of 40 beat R = 39
    EXPECT_EQ(f.analyzer.bands[1], 30.0f);             // 39, clamped by its bar
    EXPECT_EQ(f.analyzer.bands[2], 0.0f);
    EXPECT_EQ(f.analyzer.bands[7], 2.0f);
    EXPECT_EQ(f.BarRows(8), 3);  // level 2: rows 76..79, row 77 a grid line
}

TEST(RandomMode, LowestThreshold) {
    Fixture f;
    f.random.script = {0};  // R = 26, then draws alternating 26 and 27
    for (int b = 0; b < 18; ++b) {
        f.random.script.push_back(b % 2 == 0 ? 26 : 27);
    }
    f.Apply(kModeRandom);
    std::set<int> expected;
    for (int ch = 2; ch <= 18; ch += 2) {
        expected.insert(ch);
    }
    EXPECT_EQ(f.Lit(), expected);
}

std::set<int> Range(int first, int last) {
    std::set<int> s;
    for (int i = first; i <= last; ++i) {
        s.insert(i);
    }
    return s;
}

TEST(Level1Mode, BarFromTheInputLevel) {
    struct Case {
        int32_t peak;
        int32_t input;
        std::set<int> on;
        int32_t peak_after;
    };
    const Case cases[] = {
        {0, 0, {}, 0},                    // LevelGroup 1, K 0
        {1000, 1000, Range(1, 18), 982},  // LevelGroup 53, K 18
        {1000, 500, Range(1, 9), 982},    // K = 500 / 53 = 9
        {1000, 53, Range(1, 1), 982},
        {1000, 52, {}, 982},
        {18, 5, Range(1, 5), 18},  // 18 does not decay; LevelGroup 1
        {19, 0, {}, 1},
        {0, 32768, Range(1, 18), 32750},  // a clipping input is the loudest level
        {500, -1, {}, 482},               // unreadable: all off, the peak decays
    };
    for (const Case& c : cases) {
        Fixture f;
        f.state.level_peak = c.peak;
        f.state.input_level = c.input;
        f.Apply(kModeLevel1);
        EXPECT_EQ(f.Lit(), c.on) << c.peak << " " << c.input;
        EXPECT_EQ(f.state.level_peak, c.peak_after) << c.peak << " " << c.input;
    }
}

TEST(Level2Mode, ThreeChannelsPlacedByTheInputLevel) {
    struct Case {
        int32_t peak;
        int32_t input;
        std::set<int> on;
        int entry0;
    };
    const Case cases[] = {
        {1000, 1000, Range(16, 18), 0},  // 1000 > 950
        {1000, 951, Range(16, 18), 0},
        {1000, 950, Range(13, 15), 0},
        {1000, 801, Range(13, 15), 0},
        {1000, 800, Range(10, 12), 0},
        {1000, 501, Range(7, 9), 0},
        {1000, 500, Range(4, 6), 0},
        {1000, 101, Range(1, 3), 0},
        {1000, 100, Range(1, 2), 1},  // no test holds: all on, then 3..18 off
        {1000, -1, Range(1, 2), 1},
        {1001, 501, Range(7, 9), 0},   // 1001 * 0.5 = 500.5 rounds to 500
        {1003, 502, Range(4, 6), 0},   // 501.5 rounds to 502: not greater
        {0, 32768, Range(16, 18), 0},  // clipping: the loudest level
        {0, 0, Range(1, 2), 1},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.bank.Set(0, 0);
        f.state.level_peak = c.peak;
        f.state.input_level = c.input;
        f.Apply(kModeLevel2);
        EXPECT_EQ(f.Lit(), c.on) << c.peak << " " << c.input;
        EXPECT_EQ(f.bank.Entry(0), c.entry0) << c.peak << " " << c.input;
    }
}

TEST(LevelModes, PeakRisesToInputAndDecaysBy18) {
    Fixture f;
    f.state.input_level = 100;
    f.Apply(kModeLevel2);
    EXPECT_EQ(f.state.level_peak, 82);
    f.state.input_level = 10;
    for (int i = 0; i < 4; ++i) {
        f.Apply(kModeLevel1);
    }
    EXPECT_EQ(f.state.level_peak, 10);  // 82 -> 64 -> 46 -> 28 -> 10 (raised to 10 never)
    f.Apply(kModeManual);               // other modes leave it alone
    EXPECT_EQ(f.state.level_peak, 10);
}

TEST(LevelModes, DrawNoBars) {
    Fixture f;
    f.canvas.ClearIndicators(f.analyzer.bands.data());
    f.analyzer.bands.fill(20.0f);
    f.state.input_level = 1000;
    f.Apply(kModeLevel1);
    for (int ch = 1; ch <= 18; ++ch) {
        EXPECT_EQ(f.BarRows(ch), 0) << ch;
        EXPECT_EQ(f.canvas.Shown(ch)[8 * 10], f.canvas.colors.lamps[static_cast<size_t>(ch)]);
    }
    EXPECT_EQ(f.analyzer.bands[3], 20.0f);
}

}  // namespace
}  // namespace orbilux
