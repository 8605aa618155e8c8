// The keyboard's lock lamps as a light sink: they follow the three tone beats while the
// KeyboardToggle is on. At exit the engine puts the saved lock states back itself (before the
// final all-off), so AllOff leaves the lamps alone.
//
// Threads: Show on the worker under the engine mutex; KeyboardLeds has its own lock.
// Blocking: Show can wait on the X server: a lamp is read and toggled only when its beat changes,
// and each is a round trip to the server (a grab by another client holds it up). It still runs
// on the worker, because the switch-off restore relies on a drive never following it, which the
// engine mutex gives only while the drive runs under it; a thread of its own would need that rule
// built into KeyboardLeds first.
#pragma once

#include "model/control_board.h"
#include "outputs/keyboard_leds.h"
#include "outputs/light_sink.h"

namespace orbilux {

class KeyboardSink final : public LightSink {
  public:
    // `unavailable`: why the lock keys cannot be used, empty when it can (the status only).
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
