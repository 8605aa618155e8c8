// SPDX-License-Identifier: GPL-3.0-or-later
// Generated test sounds at 22050 Hz mono: sines and pink noise at a given RMS level.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orbilux::test {

// Samples from float values (full scale = 1.0), rounded and clipped to 16 bits.
std::vector<int16_t> ToSamples(const std::vector<double>& values);

// A sine of `hz` whose RMS is `rms_dbfs` (0 dBFS RMS = a full-scale square; a full-scale sine
// is -3.01 dBFS RMS).
std::vector<int16_t> Sine(double hz, double rms_dbfs, size_t count);

// Pink noise (power falling 3 dB per octave) from 20 Hz to 11025 Hz with exactly `rms_dbfs`
// RMS over the whole buffer, made by random-phase synthesis; the same seed gives the same noise.
// `count` is rounded up to a power of two; the buffer loops without a seam.
std::vector<int16_t> PinkNoise(double rms_dbfs, size_t count, uint32_t seed);

// RMS of the samples in dBFS.
double RmsDbfs(const std::vector<int16_t>& samples);

}  // namespace orbilux::test
