// SPDX-License-Identifier: GPL-3.0-or-later
// The sound input as a recording played in a loop: `samples` stand for what the server keeps,
// `end` is one past the newest sample. Time passes by Advance, or by itself with every read when
// `advance_per_read` is set (the worker's cycle reads about every 50 ms).
//
// Threads: the test thread changes the sound while the worker may read it; one mutex guards all.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "seams/audio_input.h"

namespace orbilux::test {

inline constexpr size_t kSamplesPerCycle = 1102;  // 50 ms at 22050 Hz

class FakeAudioInput final : public AudioInput {
  public:
    FakeAudioInput() = default;
    explicit FakeAudioInput(std::vector<int16_t> s, size_t advance = 0)
        : samples(std::move(s)), advance_per_read(advance) {}

    void Start(const std::string& source) override {
        std::lock_guard lock(mutex);
        started_source = source;
        ++starts;
    }
    bool LatestSamples(int16_t* dst, size_t count) override {
        std::lock_guard lock(mutex);
        const size_t n = samples.size();
        if (!readable || count > n) {
            return false;
        }
        // Two copies at most, like a ring buffer: the read costs no more than the real one.
        const size_t start = (end + n - count) % n;
        const size_t first = std::min(count, n - start);
        std::memcpy(dst, samples.data() + start, first * sizeof(int16_t));
        std::memcpy(dst + first, samples.data(), (count - first) * sizeof(int16_t));
        if (advance_per_read != 0) {
            end = (end + advance_per_read) % n;
        }
        return true;
    }
    // Time passes: `count` more samples have been recorded.
    void Advance(size_t count) {
        std::lock_guard lock(mutex);
        end = (end + count) % samples.size();
    }
    // One second of a sine of `hertz` (whole hertz loop without a seam) at `peak`; 0 = silence.
    // For an RMS level of L dBFS the peak is 32767 * 10^(L/20) * sqrt(2).
    void PlayTone(double hertz, double peak) {
        std::vector<int16_t> s(static_cast<size_t>(kSampleRate));
        for (size_t i = 0; i < s.size(); ++i) {
            const double t = static_cast<double>(i) / kSampleRate;
            s[i] = static_cast<int16_t>(std::lround(peak * std::sin(2 * M_PI * hertz * t)));
        }
        std::lock_guard lock(mutex);
        samples = std::move(s);
        end %= samples.size();
    }
    void PlaySilence() { PlayTone(0.0, 0.0); }

    std::mutex mutex;
    std::vector<int16_t> samples = std::vector<int16_t>(static_cast<size_t>(kSampleRate), 0);
    size_t end = 0;
    size_t advance_per_read = 0;
    bool readable = true;  // false: like a missing sound server
    std::string started_source;
    int starts = 0;
};

}  // namespace orbilux::test
