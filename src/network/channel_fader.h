// SPDX-License-Identifier: GPL-3.0-or-later
// How network lights follow the Brightness and Step bars, which the USB controller applies in
// its own hardware: a lit channel shows the lit level at once, a channel switched off falls by
// Step levels every 10 ms until dark. Pure: no I/O, time only from the frames.
//
// Threads: one owner at a time (NetworkOutputs, under its mutex).
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "outputs/light_sink.h"

namespace orbilux {

inline constexpr int kMaxBrightness = 15;     // the Brightness bar: 0 dark .. 15 full
inline constexpr uint64_t kFallTickMs = 10;   // a falling channel loses Step levels this often
inline constexpr uint64_t kFallFrameMs = 25;  // frames while something falls: 40 a second

// round(255 x brightness / 15), which is exact: 17 a step. 0..255; brightness clamped to 0..15.
constexpr uint8_t LitLevel(int brightness) {
    const int b = brightness < 0 ? 0 : brightness > kMaxBrightness ? kMaxBrightness : brightness;
    return static_cast<uint8_t>(b * (255 / kMaxBrightness));
}

// Levels lost each tick: Step 1..255; Step 0 counts as 1.
constexpr int FallPerTick(int step) {
    return step < 1 ? 1 : step > 255 ? 255 : step;
}

// What the network outputs show of one moment: a level a channel (0..255) and the lit colours
// (red + 256 * green + 65536 * blue), as the slot and pixel layouts take them.
struct ShownChannels {
    std::array<uint8_t, kChannelCount> levels{};  // channel n at [n - 1]
    std::array<uint32_t, kChannelCount> colors{};
    uint64_t time_ms = 0;  // the frame clock's milliseconds (LightFrame::time_ms)
    // The cycle's analysis in a frame of an engine's cycle: a copy shared by the held-back
    // streams that keep it, or else the frame's own, which only the call it is passed to may
    // read; null in the frames between cycles and in the dark frame.
    std::shared_ptr<const AnalysisView> analysis;
};

// Every channel at its frame's level with no fall: lit at the lit level, dark at 0; a copy of
// the frame's analysis with it.
ShownChannels Unfaded(const LightFrame& frame);

class ChannelFader {
  public:
    // The channels and bars of a new frame at its time: switched-on channels at the lit level,
    // switched-off ones falling from where they were (the first step at once).
    void Take(const LightFrame& frame);
    // Falls continued to `now_ms` (no earlier than the last time given).
    void AdvanceTo(uint64_t now_ms);
    bool Falling() const;
    const ShownChannels& Shown() const { return shown_; }

  private:
    std::array<bool, kChannelCount> lit_{};
    std::array<uint64_t, kChannelCount> ticked_at_{};  // the last tick of a falling channel
    int per_tick_ = 1;
    ShownChannels shown_;
};

}  // namespace orbilux
