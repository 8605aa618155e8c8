// An audio input that plays back a given buffer, looped, as if it were being recorded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "seams/audio_input.h"
#include "seams/random_source.h"

namespace orbilux::test {

class FakeAudioInput final : public AudioInput {
  public:
    FakeAudioInput() = default;
    explicit FakeAudioInput(std::vector<int16_t> s) : samples(std::move(s)) {}

    std::vector<int16_t> samples;
    size_t end = 0;        // one past the newest sample
    bool readable = true;  // false: like a missing sound server

    void Start(const std::string&) override {}
    bool LatestSamples(int16_t* dst, size_t count) override {
        if (!readable || count > samples.size()) {
            return false;
        }
        const size_t n = samples.size();
        for (size_t i = 0; i < count; ++i) {
            dst[i] = samples[(end + n - count + i) % n];
        }
        return true;
    }
    // Time passes: `count` more samples have been recorded.
    void Advance(size_t count) { end = (end + count) % samples.size(); }
};

// Scripted whole numbers for the Random mode; records the ranges asked for.
class ScriptedRandom final : public RandomSource {
  public:
    std::vector<int> values;
    std::vector<int> asked;
    size_t next = 0;
    int Next(int n) override {
        asked.push_back(n);
        return values.empty() ? 0 : values[next++ % values.size()];
    }
};

}  // namespace orbilux::test
