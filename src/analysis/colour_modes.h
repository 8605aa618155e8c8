// SPDX-License-Identifier: GPL-3.0-or-later
// The five colour-music mode rules that turn a sound cycle's band levels or input level into
// channel states.
#pragma once

#include <cstdint>

#include "analysis/band_analyzer.h"
#include "model/control_board.h"
#include "model/indicator_canvas.h"
#include "model/modes.h"
#include "outputs/channel_bank.h"
#include "seams/random_source.h"

namespace orbilux {

inline constexpr int kSoundHoldCycles = 20;     // cycles of blackout after the last sound cycle
inline constexpr int32_t kLevelPeakDecay = 18;  // LevelPeak falls by this per level-mode cycle

// State the mode rules carry from cycle to cycle.
// Threads: guarded by the engine mutex (the worker's cycle; ChangeMode in handlers).
struct ModeState {
    int sound_hold = 0;   // SoundHold, cycles
    int sound_flag = 0;   // SoundFlag: 1 after a sound cycle, 0 after a silent one
    int aru_counter = 0;  // AruCounter, sound cycles since the Auto thresholds last moved
    // InputLevel, 0..32768, -1 when unreadable. 32 bits wide so that a clipping input (32768)
    // is the loudest level rather than wrapping to -32768.
    int32_t input_level = 0;
    int32_t level_peak = 0;  // LevelPeak, never reset
};

// One sound cycle's mode rule: SoundHold to 20 for cmu_mode > 0, the Manual rule, AruCounter
// advanced (period aru_period, 1..60), then the Auto, Random, Level1 or Level2 rule. Channels go
// through the channel set, bars through DrawBandBar, as each mode needs. A mode outside 0..5
// applies no rule. Call under the engine mutex.
void ApplyModeRule(int cmu_mode, int aru_period, ModeState& state, BandAnalyzer& analyzer,
                   ControlBoard& board, ChannelBank& bank, IndicatorCanvas& canvas,
                   RandomSource& random);

}  // namespace orbilux
