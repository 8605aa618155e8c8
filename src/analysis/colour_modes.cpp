// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/colour_modes.h"

#include <algorithm>
#include <cmath>

#include "model/control_ids.h"

namespace orbilux {
namespace {

// Float to the nearest integer, ties to even. Band levels stay far below this bound in practice;
// the clamp only keeps the conversion defined (the ThresholdBar holds at most 39 anyway).
int RoundLevel(float v) {
    return static_cast<int>(std::nearbyint(std::clamp(v, -1.0e6f, 1.0e6f)));
}

void ManualRule(BandAnalyzer& a, const ControlBoard& board, ChannelBank& bank,
                IndicatorCanvas& canvas) {
    for (int ch = 1; ch <= kChannelCount; ++ch) {
        const float t = static_cast<float>(board.Value(ids::ThresholdBarId(ch)));
        const float l = a.bands[static_cast<size_t>(ch - 1)];
        bank.Set(ch, t < l ? 1 : 0);
        canvas.DrawBandBar(a.bands.data());
    }
}

void AutoRule(int aru_counter, BandAnalyzer& a, ControlBoard& board, ChannelBank& bank,
              IndicatorCanvas& canvas) {
    for (int ch = 1; ch <= kChannelCount; ++ch) {
        const int id = ids::ThresholdBarId(ch);
        const float t = static_cast<float>(board.Value(id));
        const float l = a.bands[static_cast<size_t>(ch - 1)];
        if (t < l) {
            board.SetValue(id, RoundLevel(l));
            bank.Set(ch, 1);
        } else {
            bank.Set(ch, 0);
            if (aru_counter == 0) {
                board.SetValue(id, RoundLevel(l + 1.0f));
            }
        }
        canvas.DrawBandBar(a.bands.data());
    }
}

void RandomRule(BandAnalyzer& a, ChannelBank& bank, IndicatorCanvas& canvas, RandomSource& rng) {
    const int r = rng.Next(13) + 26;  // 26..39, one draw for the whole cycle
    for (int b = 0; b < kChannelCount; ++b) {
        const int draw = rng.Next(40);
        a.bands[static_cast<size_t>(b)] = static_cast<float>(draw);
        bank.Set(b + 1, r < draw ? 1 : 0);
        canvas.DrawBandBar(a.bands.data());
    }
}

void RaisePeak(ModeState& s) {
    if (s.level_peak < s.input_level) {
        s.level_peak = s.input_level;
    }
}

void DecayPeak(ModeState& s) {
    if (s.level_peak > kLevelPeakDecay) {
        s.level_peak -= kLevelPeakDecay;
    }
}

void Level1Rule(ModeState& s, ChannelBank& bank) {
    RaisePeak(s);
    const int32_t group = s.level_peak / 19 + 1;
    const int32_t k = s.input_level / group;
    for (int ch = 1; ch <= kChannelCount; ++ch) {
        bank.Set(ch, k >= ch ? 1 : 0);
    }
    DecayPeak(s);
}

int Level2Group(int32_t input, int32_t peak) {
    struct Step {
        double factor;
        int group;
    };
    static constexpr Step kSteps[] = {{0.95, 16}, {0.8, 13}, {0.65, 10},
                                      {0.5, 7},   {0.35, 4}, {0.1, 1}};
    for (const Step& step : kSteps) {
        if (static_cast<double>(input) > std::nearbyint(static_cast<double>(peak) * step.factor)) {
            return step.group;
        }
    }
    return 0;
}

void Level2Rule(ModeState& s, ChannelBank& bank) {
    RaisePeak(s);
    const int g = Level2Group(s.input_level, s.level_peak);
    if (g >= 1) {
        for (int ch = 1; ch <= g - 1; ++ch) {
            bank.Set(ch, 0);
        }
    }
    // With g = 0 the first call is the all-channels set: everything on, then 3..18 off below.
    bank.Set(g, 1);
    bank.Set(g + 1, 1);
    bank.Set(g + 2, 1);
    if (g < 15) {
        for (int ch = g + 3; ch <= kChannelCount; ++ch) {
            bank.Set(ch, 0);
        }
    }
    DecayPeak(s);
}

}  // namespace

void ApplyModeRule(int cmu_mode, int aru_period, ModeState& state, BandAnalyzer& analyzer,
                   ControlBoard& board, ChannelBank& bank, IndicatorCanvas& canvas,
                   RandomSource& random) {
    if (cmu_mode > 0) {
        state.sound_hold = kSoundHoldCycles;
    }
    if (cmu_mode == kModeManual) {
        ManualRule(analyzer, board, bank, canvas);
    }
    state.aru_counter = (state.aru_counter + 1 >= aru_period) ? 0 : state.aru_counter + 1;
    switch (cmu_mode) {
        case kModeAuto:
            AutoRule(state.aru_counter, analyzer, board, bank, canvas);
            break;
        case kModeRandom:
            RandomRule(analyzer, bank, canvas, random);
            break;
        case kModeLevel1:
            Level1Rule(state, bank);
            break;
        case kModeLevel2:
            Level2Rule(state, bank);
            break;
        default:  // None, Manual (above) and values outside 0..5: no further rule
            break;
    }
}

}  // namespace orbilux
