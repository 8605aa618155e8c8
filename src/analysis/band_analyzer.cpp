// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/band_analyzer.h"

#include "model/modes.h"

#include <cmath>

namespace orbilux {

static_assert(BandFirstBin(4) == 16 && BandFirstBin(6) == 32 && BandFirstBin(17) == 1536);
static_assert(BandFirstBin(kChannelCount) == 2048, "the bands cover the 2048 bins exactly");
constexpr bool PairsEquallyWide() {
    for (int b = 0; b < kChannelCount; b += 2) {
        if (BandFirstBin(b + 1) - BandFirstBin(b) != BandFirstBin(b + 2) - BandFirstBin(b + 1)) {
            return false;
        }
    }
    return true;
}
static_assert(PairsEquallyWide());

void BandAnalyzer::ComputeBands(const float* spectrum) {
    bands.fill(0.0f);
    // Bands 2p and 2p + 1 are equally wide: summing them side by side gives two independent
    // additions per step, while each band still adds its bins one by one from the lowest.
    for (int b = 0; b < kChannelCount; b += 2) {
        const int first = BandFirstBin(b);
        const int width = BandFirstBin(b + 1) - first;
        float lower = 0.0f;
        float upper = 0.0f;
        for (int j = 0; j < width; ++j) {
            lower += spectrum[first + j];
            upper += spectrum[first + width + j];
        }
        bands[static_cast<size_t>(b)] = lower;
        bands[static_cast<size_t>(b + 1)] = upper;
    }
    float& s = bands[kLoudnessEntry];
    for (int b = 1; b <= 7; ++b) {
        s += bands[static_cast<size_t>(b)];
    }
    // Seven bands divided by 8, and `mid` takes away `low` rather than the sum of bands 1..7:
    // the program's levels have always been computed this way and the thresholds fit them.
    const float low = s / 8.0f;
    for (int b = 8; b <= 12; ++b) {
        s += bands[static_cast<size_t>(b)];
    }
    const float mid = (s - low) / 5.0f;
    for (int b = 13; b <= 17; ++b) {
        s += bands[static_cast<size_t>(b)];
    }
    const float high = (s - low - mid) / 5.0f;
    tones.level = {low, mid, high};
}

int BandAnalyzer::NormFactor(float s) {
    // Sound cycles never pass less than 0.1; the bound keeps the conversion defined for any input.
    if (!(s >= kSilenceThreshold)) {
        s = kSilenceThreshold;
    }
    const float q = std::nearbyint(kNormNumerator / s);
    return static_cast<int>(std::nearbyint(std::sqrt(q)));
}

void BandAnalyzer::NormalizeSound(int gain, int cmu_mode) {
    const float s = bands[kLoudnessEntry];
    const float nf = static_cast<float>(NormFactor(s));
    const float g = static_cast<float>(gain);
    for (int b = 0; b < kChannelCount; ++b) {
        float& e = bands[static_cast<size_t>(b)];
        e = e * nf;
        if (cmu_mode == kModeManual) {
            e = std::sqrt(e) * g;
        } else if (cmu_mode == kModeAuto) {
            e = e * g * 2.2f;
        }
    }
    bands[kLoudnessEntry] = std::sqrt(s);
    for (float& t : tones.level) {
        t = std::sqrt(t * nf) * g;
    }
}

void BandAnalyzer::SilenceTones() {
    tones.level.fill(0.0f);
    tones.peak.fill(0);
    bands[kLoudnessEntry] = 0.0f;
}

void BandAnalyzer::UpdateBeats() {
    for (size_t i = 0; i < tones.level.size(); ++i) {
        const float t = tones.level[i];
        if (static_cast<float>(tones.peak[i]) < t) {
            tones.peak[i] = static_cast<int32_t>(std::nearbyint(t));
            tones.flag[i] = 1;
        } else {
            tones.flag[i] = 0;
            tones.peak[i] -= 1;
        }
    }
}

}  // namespace orbilux
