// SPDX-License-Identifier: GPL-3.0-or-later
// Level and spectrum of the most recent sound: the peak of the last 20 ms and the 2048 linear
// magnitudes of a Hann-windowed 4096-sample FFT.
//
// Magnitude scale: bin k holds |X_k| / N (N = 4096) with samples taken as full scale = 1.0 and
// the periodic Hann window left uncorrected (coherent gain 0.5). A full-scale sine centred on a
// bin reads 0.25 there and 0.125 in each neighbour: the bins of a tone of amplitude A sum to
// about A / 2, and broadband sound sums far higher than a tone of the same power.
// Why this scale: the band analyzer calls a cycle silent when the sum S over bins 4..2047 is below
// 0.1 and scales the bands by NormFactor = round(sqrt(round(6 / S))), which darkens everything
// from S = 12 up. Measured with pink noise (20 Hz..11 kHz) through the Manual rule at thresholds
// 15 and gain 35:
//   -60 dBFS RMS  S 0.013..0.014  silent (a quiet room; the gate lies near -43 dBFS)
//   -40 dBFS RMS  S 0.13..0.14    sound, NormFactor 6..7, lamps still dark
//   -20 dBFS RMS  S 1.3..1.4      NormFactor 2, 5..7 lamps
//   -10 dBFS RMS  S 4.1..4.5      NormFactor 1, 7..9 lamps
//    -6 dBFS RMS  S 6.2..6.7      NormFactor 1, 10..13 lamps
// so music at ordinary levels is sound and lit, with about 9 dB of headroom before NormFactor 0,
// and microphone hiss stays silent. Twice this scale would put -10 dBFS pink noise at S 9, one
// loud passage away from all-dark, and let -50 dBFS hiss count as sound. A pure tone is sound
// from an amplitude of 0.2 (-17 dBFS RMS).
//
// Threads: not shared; the analysis worker owns it (under the engine mutex with the cycle).
#pragma once

#include <fftw3.h>

#include <array>
#include <cstdint>

#include "seams/audio_input.h"

namespace orbilux {

class Spectrum {
  public:
    static constexpr int kFftSize = 4096;      // samples, 186 ms at 22050 Hz
    static constexpr int kBinCount = 2048;     // bin k stands for k * 22050 / 4096 Hz
    static constexpr int kLevelSamples = 441;  // the level covers the last 20 ms
    static constexpr int32_t kNoLevel = -1;

    Spectrum();
    ~Spectrum();
    Spectrum(const Spectrum&) = delete;
    Spectrum& operator=(const Spectrum&) = delete;

    // Returns the level, the peak absolute sample of the last 441 samples (0 at silence, 32768 at
    // full scale), and writes the 2048 magnitudes into spectrum[0..2047]. When the input has no
    // samples: returns -1 and zeroes the spectrum (silence). Allocates nothing.
    int32_t Read(AudioInput& input, float* spectrum);
    // Read, and from the same samples the level and magnitudes of the window that ends
    // `earlier_by` samples (0 .. kMaxEarlierBy) before the newest, into *earlier_level and
    // earlier[0..2047]. Allocates nothing.
    int32_t Read(AudioInput& input, float* spectrum, int earlier_by, int32_t* earlier_level,
                 float* earlier);

    static constexpr int kMaxEarlierBy = 1102;  // samples: one capture delivery, 50 ms

  private:
    // The level and magnitudes of samples_[from .. from + kFftSize).
    int32_t Analyse(size_t from, float* spectrum);

    std::array<int16_t, kFftSize + kMaxEarlierBy> samples_{};
    std::array<float, kFftSize> window_{};
    float* in_ = nullptr;           // kFftSize windowed samples, FFTW-aligned
    fftwf_complex* out_ = nullptr;  // kFftSize / 2 + 1 bins
    fftwf_plan plan_ = nullptr;
};

}  // namespace orbilux
