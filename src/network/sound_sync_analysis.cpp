// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/sound_sync_analysis.h"

#include <algorithm>
#include <cmath>

namespace orbilux {
namespace {

constexpr float kBinHz = 22050.0f / 4096.0f;     // this spectrum
constexpr float kWledBinHz = 22050.0f / 512.0f;  // WLED's 512-point transform at 22050 Hz
// WLED's chain after the range's average: window correction of its flat-top transform, and its
// default gain (sample gain 60 / 40 at input level 128, plus 1/16).
constexpr float kWledDownscale = 0.46f;
constexpr float kWledGain = 60.0f / 40.0f + 1.0f / 16.0f;
constexpr float kWledMaxBeforeMapping = 1023.0f;
// Its square-root mapping: value * 0.38 - 6, square root, channel boost, 0..16 onto 0..255. The
// floor of 6 is its noise gate as well: hiss stays 0.
constexpr float kSqrtScale = 0.38f, kSqrtFloor = 6.0f;
// A tone of amplitude A (full scale 1) sums to A / 2 over this spectrum's bins; over WLED's
// (magnitudes / 16, flat-top window) to 16 A in its sample units.
constexpr float kToneSumToWled = 32.0f * kWledUnitsPerFullScale;
// The strongest bin of a centred tone: A / 4 here; in WLED, A x 256 x 0.281 (flat-top gain).
constexpr float kPeakToWled = 4.0f * 256.0f * 0.2810639f * kWledUnitsPerFullScale;

int FirstBin(float hz) {
    return static_cast<int>(std::ceil(hz / kBinHz));
}

}  // namespace

std::array<int, kGeqChannelCount> GeqChannels(std::span<const float> spectrum) {
    std::array<int, kGeqChannelCount> out{};
    if (spectrum.size() < static_cast<size_t>(kSpectrumBinCount)) {
        return out;
    }
    for (size_t i = 0; i < kGeqRanges.size(); ++i) {
        const GeqRange& r = kGeqRanges[i];
        float sum = 0.0f;
        for (int k = FirstBin(r.low_hz); k < FirstBin(r.high_hz); ++k) {
            sum += spectrum[static_cast<size_t>(k)];
        }
        // WLED averages its bins of the range: as many as the range spans there.
        const float wled_bins = std::round((r.high_hz - r.low_hz) / kWledBinHz) + 1.0f;
        float v = sum * kToneSumToWled / wled_bins * r.weight * kWledDownscale * kWledGain;
        v = std::min(v, kWledMaxBeforeMapping) * kSqrtScale - kSqrtFloor;
        v = v > 1.0f ? std::sqrt(v) : 0.0f;
        v *= 0.85f + static_cast<float>(i) / 4.5f;
        v *= 255.0f / 16.0f;
        out[i] = std::clamp(static_cast<int>(v), 0, kMaxGeqValue);
    }
    return out;
}

SoundSyncFields SoundOfCycle(const AnalysisView& a) {
    SoundSyncFields f;
    f.sample_raw =
        a.input_level > 0 ? static_cast<float>(a.input_level) * (255.0f / 32768.0f) : 0.0f;
    f.sample_peak = a.beats[0] ? 1 : 0;
    f.geq = GeqChannels(a.spectrum);
    if (a.spectrum.size() >= static_cast<size_t>(kSpectrumBinCount)) {
        // WLED's search leaves out the first and the last bin.
        size_t best = 1;
        for (size_t k = 2; k + 1 < static_cast<size_t>(kSpectrumBinCount); ++k) {
            if (a.spectrum[k] > a.spectrum[best]) {
                best = k;
            }
        }
        const float m = a.spectrum[best];
        if (m > 0.0f) {
            // The peak between bins, from the parabola through the bin and its neighbours.
            const float l = a.spectrum[best - 1], r = a.spectrum[best + 1];
            const float d = l - 2.0f * m + r;
            const float shift = d < 0.0f ? std::clamp(0.5f * (l - r) / d, -0.5f, 0.5f) : 0.0f;
            f.fft_magnitude = m * kPeakToWled;
            f.fft_major_peak = (static_cast<float>(best) + shift) * kBinHz;
        }
    }
    return f;
}

SoundSyncFields SoundSyncStream::Next(SoundSyncFields f) {
    smooth_ = f.sample_raw + (smooth_ - f.sample_raw) * kSmoothKept;
    f.sample_smooth = smooth_;
    const bool beat = f.sample_peak != 0;
    f.sample_peak = beat && !beat_ ? 1 : 0;
    beat_ = beat;
    f.frame_counter = counter_++;
    return f;
}

}  // namespace orbilux
