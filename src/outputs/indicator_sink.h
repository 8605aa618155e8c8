// SPDX-License-Identifier: GPL-3.0-or-later
// The window's channel indicators as one more light: fed through the output clock, they show
// each frame's pictures when the lights show theirs, held back with them behind the sound.
//
// Threads: Show with the engine mutex held (the cycle, a handler, or the clock's thread for a
// held frame); the canvas's shown pictures have their own lock, which the window reads under.
#pragma once

#include <string>

#include "model/indicator_canvas.h"
#include "outputs/light_sink.h"

namespace orbilux {

class IndicatorSink final : public LightSink {
  public:
    // From now on the canvas shows only what reaches this sink.
    explicit IndicatorSink(IndicatorCanvas& canvas);
    std::string Name() const override { return "indicators"; }
    void Show(const LightFrame& frame) override;
    // The window closes with the program: what is shown stays.
    void AllOff() override {}
    SinkStatus Status() const override { return {.state = SinkState::Working, .reason = {}}; }

  private:
    IndicatorCanvas& canvas_;
};

}  // namespace orbilux
