// SPDX-License-Identifier: GPL-3.0-or-later
// The parallel port's lamps as a light sink: channels 4..15 switched on in this cycle, when the
// LptToggle is on; 0 and 11 otherwise and at exit.
//
// Threads: Show on the worker, AllOff on the user-interface thread, both under the engine mutex.
// Blocking: none; a ppdev write is an ioctl that sets the port's register and returns, so Show
// writes on the worker itself.
#pragma once

#include "model/control_board.h"
#include "outputs/light_sink.h"
#include "seams/io_ports.h"

namespace orbilux {

class LptSink final : public LightSink {
  public:
    // `unavailable`: why the port cannot be used, empty when it can (the status only).
    LptSink(IoPorts& ports, const ControlBoard& board, std::string unavailable);

    std::string Name() const override { return "parport"; }
    void Show(const LightFrame& frame) override;
    void AllOff() override;
    SinkStatus Status() const override;

  private:
    IoPorts& ports_;
    const ControlBoard& board_;
    const std::string unavailable_;
};

}  // namespace orbilux
