// SPDX-License-Identifier: GPL-3.0-or-later
// The colour-music modes, numbered as the ModeList shows them and presets store them
// ("EFFECT CMU").
#pragma once

namespace orbilux {

inline constexpr int kModeNone = 0;    // effects only
inline constexpr int kModeManual = 1;  // the user's fixed thresholds
inline constexpr int kModeAuto = 2;    // thresholds follow the music
inline constexpr int kModeRandom = 3;  // random lamps on sound
inline constexpr int kModeLevel1 = 4;  // level bar
inline constexpr int kModeLevel2 = 5;  // level bar, second form
inline constexpr int kModeCount = 6;

}  // namespace orbilux
