// SPDX-License-Identifier: GPL-3.0-or-later
// The channels as the state snapshot tells them (the phone remote's lamps): one more light, fed
// through the output clock so that they are held back with the lights behind the sound.
//
// Threads: Show with the engine mutex held (the cycle, or the clock's thread for a held frame),
// which guards the canvas's colours it reads; the snapshots have their own lock.
#pragma once

#include <string>

#include "app/state_snapshot.h"
#include "model/indicator_canvas.h"
#include "outputs/light_sink.h"

namespace orbilux {

class PublishedChannels final : public LightSink {
  public:
    PublishedChannels(StateSnapshots& snapshots, const IndicatorCanvas& canvas)
        : snapshots_(snapshots), canvas_(canvas) {}
    std::string Name() const override { return "state"; }
    void Show(const LightFrame& frame) override {
        snapshots_.PublishChannels(frame, canvas_.colors.lamps[0]);
    }
    // What a page shows last stays: the program is going.
    void AllOff() override {}
    SinkStatus Status() const override { return {.state = SinkState::Working, .reason = {}}; }

  private:
    StateSnapshots& snapshots_;
    const IndicatorCanvas& canvas_;
};

}  // namespace orbilux
