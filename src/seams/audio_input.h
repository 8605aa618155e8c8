// SPDX-License-Identifier: GPL-3.0-or-later
// The seam through which the analysis hears the sound input: the most recent mono samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace orbilux {

inline constexpr int kSampleRate = 22050;  // Hz, mono, signed 16-bit samples

class AudioInput {
  public:
    virtual ~AudioInput() = default;
    // Starts hearing `source` (empty: the server's default) at its place in start-up and returns
    // at once; until then nothing can be read.
    virtual void Start(const std::string& source) = 0;
    // Copies the most recent `count` samples (oldest first) into dst. False when no sound can be
    // read (no server, stream not ready); dst is then untouched. Never blocks.
    [[nodiscard]] virtual bool LatestSamples(int16_t* dst, size_t count) = 0;
    // `listener` is called on the input's own thread each time new samples can be read (empty:
    // no more calls; once this returns, a call under way has finished). It must be quick. An
    // input that cannot tell keeps this default and never calls it; the analysis then keeps to
    // its timer.
    virtual void SetArrivalListener(std::function<void()> listener) { (void)listener; }
    // When the newest sample of the newest delivery was at the source: milliseconds of the
    // steady clock (as the light frames' time), its arrival. The lights' hold-back takes the
    // capture-to-frame part of the program's own time from it. nullopt: the input cannot tell.
    virtual std::optional<uint64_t> NewestSoundMs() const { return std::nullopt; }
};

}  // namespace orbilux
