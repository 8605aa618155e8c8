// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/spectrum.h"

#include <algorithm>

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <new>

namespace orbilux {
namespace {

// FFTW's planner is process-wide state and not thread-safe; only fftwf_execute is. Every plan
// made or destroyed here goes through this lock.
std::mutex& PlannerMutex() {
    static std::mutex m;
    return m;
}

constexpr float kSampleScale = 1.0f / 32768.0f;               // full scale = 1.0
constexpr float kMagnitudeScale = 1.0f / Spectrum::kFftSize;  // see the header

}  // namespace

Spectrum::Spectrum() {
    in_ = fftwf_alloc_real(kFftSize);
    out_ = fftwf_alloc_complex(kFftSize / 2 + 1);
    if (in_ == nullptr || out_ == nullptr) {
        fftwf_free(in_);
        fftwf_free(out_);
        throw std::bad_alloc();
    }
    {
        // FFTW_ESTIMATE: the plan is made at once, with no trial runs, no wisdom file to keep and
        // the same plan on every start. A measured plan runs this transform only a fraction of a
        // microsecond faster (about 3.6 against 3.8 us here) on one transform per 50 ms cycle,
        // and would cost start-up time and change from run to run.
        std::lock_guard lock(PlannerMutex());
        plan_ = fftwf_plan_dft_r2c_1d(kFftSize, in_, out_, FFTW_ESTIMATE);
    }
    if (plan_ == nullptr) {
        fftwf_free(in_);
        fftwf_free(out_);
        throw std::bad_alloc();
    }
    // Periodic Hann window: its coefficients sum to exactly N / 2.
    const double pi = std::acos(-1.0);
    for (int n = 0; n < kFftSize; ++n) {
        window_[static_cast<size_t>(n)] =
            static_cast<float>(0.5 - 0.5 * std::cos(2.0 * pi * n / kFftSize));
    }
}

Spectrum::~Spectrum() {
    {
        std::lock_guard lock(PlannerMutex());
        fftwf_destroy_plan(plan_);
    }
    fftwf_free(in_);
    fftwf_free(out_);
}

int32_t Spectrum::Read(AudioInput& input, float* spectrum) {
    if (!input.LatestSamples(samples_.data(), kFftSize)) {
        // No fresh sound is silence: an old spectrum kept would hold the lamps on its sound.
        std::fill(spectrum, spectrum + kBinCount, 0.0f);
        return kNoLevel;
    }
    return Analyse(0, spectrum);
}

int32_t Spectrum::Read(AudioInput& input, float* spectrum, int earlier_by, int32_t* earlier_level,
                       float* earlier) {
    const size_t back = static_cast<size_t>(std::clamp(earlier_by, 0, kMaxEarlierBy));
    // One read for both, so that both windows come from the same deliveries.
    if (!input.LatestSamples(samples_.data(), kFftSize + back)) {
        std::fill(spectrum, spectrum + kBinCount, 0.0f);
        std::fill(earlier, earlier + kBinCount, 0.0f);
        *earlier_level = kNoLevel;
        return kNoLevel;
    }
    *earlier_level = Analyse(0, earlier);
    return Analyse(back, spectrum);
}

int32_t Spectrum::Analyse(size_t from, float* spectrum) {
    const int16_t* samples = samples_.data() + from;
    int32_t level = 0;
    for (size_t i = kFftSize - kLevelSamples; i < kFftSize; ++i) {
        const int32_t a = std::abs(static_cast<int32_t>(samples[i]));
        if (a > level) {
            level = a;
        }
    }
    for (size_t i = 0; i < kFftSize; ++i) {
        in_[i] = static_cast<float>(samples[i]) * kSampleScale * window_[i];
    }
    fftwf_execute(plan_);
    for (int k = 0; k < kBinCount; ++k) {
        const float re = out_[k][0];
        const float im = out_[k][1];
        spectrum[k] = std::sqrt(re * re + im * im) * kMagnitudeScale;
    }
    return level;
}

}  // namespace orbilux
