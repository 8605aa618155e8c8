// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/signals.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace orbilux::test {
namespace {

constexpr double kRate = 22050.0;
const double kPi = std::acos(-1.0);

}  // namespace

std::vector<int16_t> ToSamples(const std::vector<double>& values) {
    std::vector<int16_t> out(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        const double v = std::clamp(std::nearbyint(values[i] * 32768.0), -32768.0, 32767.0);
        out[i] = static_cast<int16_t>(v);
    }
    return out;
}

std::vector<int16_t> Sine(double hz, double rms_dbfs, size_t count) {
    const double amplitude = std::sqrt(2.0) * std::pow(10.0, rms_dbfs / 20.0);
    std::vector<double> v(count);
    for (size_t i = 0; i < count; ++i) {
        v[i] = amplitude * std::sin(2.0 * kPi * hz * static_cast<double>(i) / kRate);
    }
    return ToSamples(v);
}

std::vector<int16_t> PinkNoise(double rms_dbfs, size_t count, uint32_t seed) {
    size_t n = 1;
    while (n < count) {
        n *= 2;
    }
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> phase(0.0, 2.0 * kPi);
    std::vector<fftwf_complex> spec(n / 2 + 1);
    std::vector<float> f(n);
    for (size_t k = 0; k <= n / 2; ++k) {
        const double hz = static_cast<double>(k) * kRate / static_cast<double>(n);
        const double a = (hz >= 20.0) ? 1.0 / std::sqrt(hz) : 0.0;
        const double p = phase(gen);
        spec[k][0] = static_cast<float>(a * std::cos(p));
        spec[k][1] = static_cast<float>(a * std::sin(p));
    }
    fftwf_plan plan =
        fftwf_plan_dft_c2r_1d(static_cast<int>(n), spec.data(), f.data(), FFTW_ESTIMATE);
    fftwf_execute(plan);
    fftwf_destroy_plan(plan);
    std::vector<double> v(f.begin(), f.end());
    double sum = 0.0;
    for (double x : v) {
        sum += x * x;
    }
    const double scale = std::pow(10.0, rms_dbfs / 20.0) / std::sqrt(sum / static_cast<double>(n));
    for (double& x : v) {
        x *= scale;
    }
    return ToSamples(v);
}

double RmsDbfs(const std::vector<int16_t>& samples) {
    double sum = 0.0;
    for (int16_t s : samples) {
        const double x = s / 32768.0;
        sum += x * x;
    }
    return 10.0 * std::log10(sum / static_cast<double>(samples.size()));
}

}  // namespace orbilux::test
