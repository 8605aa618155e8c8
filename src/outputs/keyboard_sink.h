// The keyboard's lock lamps as a light sink: they follow the three tone beats while the
// KeyboardToggle is on. At exit the engine puts the saved lock states back itself (before the
// final all-off), so AllOff leaves the lamps alone.
//
// Threads: Show on the worker under the engine mutex; KeyboardLeds has its own lock.
#pragma once

#include "model/control_board.h"
#include "outputs/keyboard_leds.h"
#include "outputs/light_sink.h"

namespace orbilux {

class KeyboardSink final : public LightSink {
  public:
    // `unavailable`: why the lock keys cannot be used, empty when they can (the status only);
    // otherwise the lamps' own status at their last save tells.
    KeyboardSink(KeyboardLeds& leds, const ControlBoard& board, std::string unavailable);

    std::string Name() const override { return "keyboard"; }
    void Show(const LightFrame& frame) override;
    void AllOff() override {}
    SinkStatus Status() const override;

  private:
    KeyboardLeds& leds_;
    const ControlBoard& board_;
    const std::string unavailable_;
};

}  // namespace orbilux
