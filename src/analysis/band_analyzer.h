// SPDX-License-Identifier: GPL-3.0-or-later
// The 18 band levels, the loudness and the three tone levels of one cycle, with the tone beats.
//
// Threads: guarded by the engine mutex. The worker computes it during its cycle; handlers only
// clear entries 0..17 (ClearIndicators).
#pragma once

#include <array>
#include <cstdint>

#include "model/channels.h"

namespace orbilux {

inline constexpr int kLoudnessEntry = 18;  // index of the loudness in `bands`
inline constexpr float kSilenceThreshold =
    0.1f;  // sum of band magnitudes below which a cycle is silent
inline constexpr float kNormNumerator = 6.0f;  // NormFactor = round(sqrt(round(6 / S)))

// First spectrum bin of band b (0..17); band b covers bins BandFirstBin(b)..BandFirstBin(b + 1)
// - 1. Four bands of 4 bins, then each pair of bands twice as wide as the pair before.
constexpr int BandFirstBin(int b) {
    if (b < 4) {
        return 4 * b;
    }
    const int pair = (b - 4) / 2;                     // 0..6 for bands 4..17
    const int width = 8 << pair;                      // 8, 16, ... 512 bins
    return 16 * (1 << pair) + ((b - 4) % 2) * width;  // 16, 24, 32, 48, 64, ...
}

struct ToneLevels {                 // index 0 low, 1 mid, 2 high
    std::array<float, 3> level{};   // this cycle's level, rebuilt every cycle
    std::array<int32_t, 3> peak{};  // peak hold, falls by 1 a cycle, no lower bound
    std::array<int, 3> flag{};      // beat flag 0/1 for the keyboard lamps
};

class BandAnalyzer {
  public:
    std::array<float, 19> bands{};  // BandLevels: 0..17 the bands, 18 the loudness
    ToneLevels tones;

    // Zeroes the entries, sums the 18 bands from spectrum[0..2047], builds the raw loudness S
    // (bands 1..17) and the tone levels, in that order.
    void ComputeBands(const float* spectrum);
    // True when the raw loudness is below kSilenceThreshold (exactly 0.1 is sound).
    bool Silent() const { return kSilenceThreshold > bands[kLoudnessEntry]; }
    // Sound cycles: NormFactor, the per-mode scaling with `gain` (0..60), sqrt S, the tone levels.
    void NormalizeSound(int gain, int cmu_mode);
    // Silent cycles: tone levels, their peak holds and the loudness become 0.
    void SilenceTones();
    // Every cycle: peak holds and beat flags of low, mid, high.
    void UpdateBeats();

    // round(sqrt(round(6 / s))), ties to even: 0..8 for s >= 0.1 (smaller s counts as 0.1).
    static int NormFactor(float s);
};

}  // namespace orbilux
