// SPDX-License-Identifier: GPL-3.0-or-later
// What the sound-sync packet says about one cycle's analysis: the 16 GEQ channels of WLED's own
// analyser from Orbilux's spectrum, the level and the strongest bin on the scales WLED's
// receivers expect, and the stream's state (smoothed level, beat edge, counter).
//
// Scale: WLED's microphone path is followed step by step (average magnitude over the range,
// its per-channel pink-noise weights and damping, its window correction, its default gain,
// its square-root mapping) from one calibration: kWledUnitsPerFullScale, the microphone sample
// value that a full-scale sound here stands for. It was chosen so that pink noise at -20 dBFS
// RMS (ordinary music by analysis/spectrum.h's measurements) puts the channels near the middle
// of 0..254, as a WLED microphone does with music at a normal level, -14 dBFS stays below the
// top in all but the three highest channels, and -40 dBFS (a quiet room) is dark
// (docs/performance.md has the table).
//
// Threads: SoundSyncStream is the engine thread's that shows the frames; the rest is pure.
#pragma once

#include <array>
#include <span>

#include "network/sound_sync_packet.h"
#include "outputs/light_sink.h"

namespace orbilux {

struct GeqRange {
    float low_hz;   // from this frequency ...
    float high_hz;  // ... up to, not including, this one
    float weight;   // WLED's pink-noise correction of the channel, with its damping
};

// WLED's 16 channels, in hertz, and its weight of each.
inline constexpr std::array<GeqRange, kGeqChannelCount> kGeqRanges = {{
    {43.0f, 86.0f, 1.70f},
    {86.0f, 129.0f, 1.71f},
    {129.0f, 216.0f, 1.73f},
    {216.0f, 301.0f, 1.78f},
    {301.0f, 430.0f, 1.68f},
    {430.0f, 560.0f, 1.56f},
    {560.0f, 818.0f, 1.55f},
    {818.0f, 1120.0f, 1.63f},
    {1120.0f, 1421.0f, 1.79f},
    {1421.0f, 1895.0f, 1.62f},
    {1895.0f, 2412.0f, 1.80f},
    {2412.0f, 3015.0f, 2.06f},
    {3015.0f, 3704.0f, 2.47f},
    {3704.0f, 4479.0f, 3.35f},
    {4479.0f, 7106.0f, 6.83f * 0.88f},
    {7106.0f, 9259.0f, 9.55f * 0.70f},
}};

// Microphone sample units (WLED's) that a full-scale sample here stands for.
inline constexpr float kWledUnitsPerFullScale = 96.0f;

// The 16 channels, 0..254, from the 2048 magnitudes (analysis/spectrum.h); all 0 without them.
std::array<int, kGeqChannelCount> GeqChannels(std::span<const float> spectrum);

// The fields one cycle's analysis gives by itself: level (sample_raw, 0..255 for 0..32768),
// the channels, the strongest bin (magnitude and frequency) and the low-tone beat as
// sample_peak 0 or 1. Smoothing, beat edge and counter are the stream's (below).
SoundSyncFields SoundOfCycle(const AnalysisView& analysis);

class SoundSyncStream {
  public:
    // WLED's own level smoothing (15/16 kept every 2 ms) over one 50 ms cycle.
    static constexpr float kSmoothKept = 0.2f;

    // The packet's fields after `cycle`: sample_smooth follows sample_raw, sample_peak is 1 only
    // where the beat rises, and the counter goes on by one (255 then 0).
    SoundSyncFields Next(SoundSyncFields cycle);

  private:
    float smooth_ = 0.0f;
    bool beat_ = false;
    uint8_t counter_ = 0;
};

}  // namespace orbilux
