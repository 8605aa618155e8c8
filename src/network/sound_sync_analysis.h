// SPDX-License-Identifier: GPL-3.0-or-later
// What the sound-sync packet says about one analysis: the 16 GEQ channels of WLED's own
// analyser from Orbilux's spectrum, the level and the strongest bin on the scales WLED's
// receivers expect, and the stream's state (smoothed level, WLED's peak rule and gates,
// counter).
//
// Scale: WLED's microphone path is followed step by step (average magnitude over the range,
// its per-channel pink-noise weights, its window correction, its default gain, its square-root
// mapping) from one calibration: kWledUnitsPerFullScale, the microphone sample value that a
// full-scale sound here stands for, and the weights, measured so that pink noise at -20 dBFS
// RMS (ordinary music by analysis/spectrum.h's measurements) reads the same in all 16 channels,
// a third of 0..254, as a WLED microphone does with music at a normal level;
// -14 dBFS stays below the top everywhere and -40 dBFS (a quiet room) is dark
// (docs/performance.md has the table).
//
// The analysis may run at any hop (the 50 ms cycle, or a hop of its own over the same samples):
// SoundOfCycle is pure, and the stream is told its hop.
//
// Threads: SoundSyncStream belongs to the one thread that sends its packets; the rest is pure.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "network/sound_sync_packet.h"
#include "outputs/light_sink.h"

namespace orbilux {

// One bin of WLED's 512-point transform at 22050 Hz. Its analysis starts at bin 1 (bin 0 is
// cleared), so it reports nothing below this.
inline constexpr float kWledBinHz = 22050.0f / 512.0f;  // 43.07 Hz

// The strongest bin is searched where WLED searches it: from its first bin up to the top.
inline constexpr float kMajorPeakLowHz = kWledBinHz;

struct GeqRange {
    float low_hz;   // WLED's first bin of the channel (centre), times kWledBinHz ...
    float high_hz;  // ... its last bin (centre); WLED averages the bins from one to the other
    float weight;   // pink-noise weight: pink noise reads the same in every channel
};

// WLED's 16 channels (its bins 1-2, 2-3, 3-5, ..., 165-215) and their pink-noise weights.
// Measured with pink noise at -20 dBFS (16 seeds) through this spectrum so that every channel
// reads 80. WLED's own table has the same shape in its first 13 (1.70 ... 2.47, at the level of
// its own calibration) within a quarter; its top three (3.35, 6.01, 6.69) lift the treble 1.3 to
// 2 times more, so that pink noise read over twice the middle there.
inline constexpr std::array<GeqRange, kGeqChannelCount> kGeqRanges = {{
    {43.0f, 86.0f, 1.28f},
    {86.0f, 129.0f, 1.19f},
    {129.0f, 216.0f, 1.11f},
    {216.0f, 301.0f, 1.20f},
    {301.0f, 430.0f, 1.14f},
    {430.0f, 560.0f, 1.14f},
    {560.0f, 818.0f, 1.26f},
    {818.0f, 1120.0f, 1.33f},
    {1120.0f, 1421.0f, 1.46f},
    {1421.0f, 1895.0f, 1.54f},
    {1895.0f, 2412.0f, 1.68f},
    {2412.0f, 3015.0f, 1.82f},
    {3015.0f, 3704.0f, 1.95f},
    {3704.0f, 4479.0f, 2.09f},
    {4479.0f, 7106.0f, 2.42f},
    {7106.0f, 9259.0f, 2.82f},
}};

// Microphone sample units (WLED's) that a full-scale sample here stands for.
inline constexpr float kWledUnitsPerFullScale = 96.0f;

// WLED's peak rule with its sender's defaults: a peak when the smoothed volume and one bin are
// both over their thresholds, at most one in kPeakHoldOffMs.
inline constexpr float kPeakBinHz = 8.0f * kWledBinHz;  // binNum: its bin 8, 344.5 Hz (323..366)
inline constexpr float kPeakBinOver = 31.0f;            // maxVol: that bin, WLED's magnitude / 16
inline constexpr float kPeakVolumeOver = 1.0f;          // sampleAvg: the smoothed volume, 0..255
inline constexpr int kPeakHoldOffMs = 100;              // ms from one peak before the next may come

// WLED's sender's gates on the smoothed volume (0..255): at or below kGateTransformOver its
// transform does not run (strongest bin 1 Hz, magnitude 0); below kGateMagnitudeFrom it mutes
// the magnitude.
inline constexpr float kGateTransformOver = 0.25f;
inline constexpr float kGateMagnitudeFrom = 1.0f;

inline constexpr int kCycleHopMs = 50;  // the analysis cycle's hop

// The 16 channels, 0..254, from the 2048 magnitudes (analysis/spectrum.h); all 0 without them.
std::array<int, kGeqChannelCount> GeqChannels(std::span<const float> spectrum);

// WLED's bin at kPeakBinHz from the 2048 magnitudes, on its scale (magnitude / 16); 0 without them.
float PeakBinMagnitude(std::span<const float> spectrum);

// The fields one analysis gives by itself: level (sample_raw, 0..255 for 0..32768), the
// channels, the strongest bin from kMajorPeakLowHz up (magnitude and frequency), and as
// sample_peak whether the peak bin is over kPeakBinOver (1 or 0). Smoothing, the rest of the
// peak rule, the gates and the counter are the stream's (below). Pure: the same sound gives the
// same fields at any hop.
SoundSyncFields SoundOfCycle(const AnalysisView& analysis);
// The same of the analysis half a cycle earlier (AnalysisView::earlier_spectrum).
SoundSyncFields SoundOfEarlier(const AnalysisView& analysis);

class SoundSyncStream {
  public:
    // `hop_ms`: the time from one packet to the next, 1.. ms.
    explicit SoundSyncStream(int hop_ms = kCycleHopMs);

    // Of WLED's level smoothing (15/16 kept every 2 ms), the part kept over one hop: 0.2 at
    // 50 ms.
    float SmoothKept() const { return smooth_kept_; }
    int HopMs() const { return hop_ms_; }
    // From now on packets go every `hop_ms`; the level, the peak's hold-off and the counter go on.
    void SetHop(int hop_ms);

    // The packet's fields after `analysis` (SoundOfCycle's): sample_smooth follows sample_raw,
    // sample_peak follows WLED's rule, the gates close on a quiet smoothed level, and the
    // counter goes on by one (255 then 0).
    SoundSyncFields Next(SoundSyncFields analysis);

  private:
    SoundSyncStream(int hop_ms, float smooth, int since_peak_ms, uint8_t counter);

    int hop_ms_;
    float smooth_kept_;
    float smooth_ = 0.0f;
    int since_peak_ms_ = kPeakHoldOffMs + 1;  // the first peak may come at once
    uint8_t counter_ = 0;
};

}  // namespace orbilux
