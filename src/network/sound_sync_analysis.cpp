// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/sound_sync_analysis.h"

#include <algorithm>
#include <cmath>

namespace orbilux {
namespace {

constexpr float kBinHz = 22050.0f / 4096.0f;  // this spectrum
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

// This spectrum's first bin at or above `hz`.
size_t FirstBin(float hz) {
    return static_cast<size_t>(std::ceil(hz / kBinHz));
}

// The sum of WLED's bins whose centres run from `low_hz` to `high_hz` (each covering half a bin
// either side), on its scale.
float WledBinsSum(std::span<const float> spectrum, float low_hz, float high_hz) {
    float sum = 0.0f;
    const size_t end = std::min(FirstBin(high_hz + kWledBinHz / 2), spectrum.size());
    for (size_t k = FirstBin(low_hz - kWledBinHz / 2); k < end; ++k) {
        sum += spectrum[k];
    }
    return sum * kToneSumToWled;
}

bool HasSpectrum(std::span<const float> spectrum) {
    return spectrum.size() >= static_cast<size_t>(kSpectrumBinCount);
}

}  // namespace

std::array<int, kGeqChannelCount> GeqChannels(std::span<const float> spectrum) {
    std::array<int, kGeqChannelCount> out{};
    if (!HasSpectrum(spectrum)) {
        return out;
    }
    for (size_t i = 0; i < kGeqRanges.size(); ++i) {
        const GeqRange& r = kGeqRanges[i];
        // WLED averages its bins of the range, both ends included.
        const float wled_bins = std::round((r.high_hz - r.low_hz) / kWledBinHz) + 1.0f;
        float v = WledBinsSum(spectrum, r.low_hz, r.high_hz) / wled_bins * r.weight *
                  kWledDownscale * kWledGain;
        v = std::min(v, kWledMaxBeforeMapping) * kSqrtScale - kSqrtFloor;
        v = v > 1.0f ? std::sqrt(v) : 0.0f;
        v *= 0.85f + static_cast<float>(i) / 4.5f;
        v *= 255.0f / 16.0f;
        out[i] = std::clamp(static_cast<int>(v), 0, kMaxGeqValue);
    }
    return out;
}

float PeakBinMagnitude(std::span<const float> spectrum) {
    if (!HasSpectrum(spectrum)) {
        return 0.0f;
    }
    return WledBinsSum(spectrum, kPeakBinHz, kPeakBinHz);
}

namespace {

SoundSyncFields SoundOf(int32_t input_level, std::span<const float> spectrum) {
    SoundSyncFields f;
    f.sample_raw = input_level > 0 ? static_cast<float>(input_level) * (255.0f / 32768.0f) : 0.0f;
    f.sample_peak = PeakBinMagnitude(spectrum) > kPeakBinOver ? 1 : 0;
    f.geq = GeqChannels(spectrum);
    if (!HasSpectrum(spectrum)) {
        return f;
    }
    // From WLED's first bin up, leaving out the last bin (it has no right neighbour).
    const size_t first = FirstBin(kMajorPeakLowHz);
    size_t best = first;
    for (size_t k = first + 1; k + 1 < static_cast<size_t>(kSpectrumBinCount); ++k) {
        if (spectrum[k] > spectrum[best]) {
            best = k;
        }
    }
    const float m = spectrum[best];
    if (m > 0.0f) {
        // The peak between bins, from the parabola through the bin and its neighbours; never
        // below the search's start.
        const float l = spectrum[best - 1], r = spectrum[best + 1];
        const float d = l - 2.0f * m + r;
        const float shift = d < 0.0f ? std::clamp(0.5f * (l - r) / d, -0.5f, 0.5f) : 0.0f;
        f.fft_magnitude = m * kPeakToWled;
        f.fft_major_peak = std::max((static_cast<float>(best) + shift) * kBinHz, kMajorPeakLowHz);
    }
    return f;
}

}  // namespace

SoundSyncFields SoundOfCycle(const AnalysisView& a) {
    return SoundOf(a.input_level, a.spectrum);
}

SoundSyncFields SoundOfEarlier(const AnalysisView& a) {
    return SoundOf(a.earlier_input_level, a.earlier_spectrum);
}

SoundSyncStream::SoundSyncStream(int hop_ms, float smooth, int since_peak_ms, uint8_t counter)
    : SoundSyncStream(hop_ms) {
    smooth_ = smooth;
    since_peak_ms_ = since_peak_ms;
    counter_ = counter;
}

SoundSyncStream::SoundSyncStream(int hop_ms)
    : hop_ms_(std::max(hop_ms, 1)),
      // WLED keeps 15/16 every 2 ms: 0.2 over 50 ms, and the same time constant at any hop.
      smooth_kept_(std::pow(0.2f, static_cast<float>(hop_ms_) / 50.0f)) {}

void SoundSyncStream::SetHop(int hop_ms) {
    if (std::max(hop_ms, 1) != hop_ms_) {
        *this = SoundSyncStream(hop_ms, smooth_, since_peak_ms_, counter_);
    }
}

SoundSyncFields SoundSyncStream::Next(SoundSyncFields f) {
    smooth_ = f.sample_raw + (smooth_ - f.sample_raw) * smooth_kept_;
    f.sample_smooth = smooth_;
    since_peak_ms_ = std::min(since_peak_ms_ + hop_ms_, kPeakHoldOffMs + 1);
    const bool peak =
        f.sample_peak != 0 && smooth_ > kPeakVolumeOver && since_peak_ms_ > kPeakHoldOffMs;
    f.sample_peak = peak ? 1 : 0;
    if (peak) {
        since_peak_ms_ = 0;
    }
    if (smooth_ <= kGateTransformOver) {
        f.fft_major_peak = kMinMajorPeakHz;
        f.fft_magnitude = 0.0f;
    } else if (smooth_ < kGateMagnitudeFrom) {
        f.fft_magnitude = 0.0f;
    }
    f.frame_counter = counter_++;
    return f;
}

}  // namespace orbilux
