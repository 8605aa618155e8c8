// The USB light controller as a light sink: three pin-group bytes every cycle, brightness and
// step when due, the all-off bytes at exit; and the presence poll that keeps the link open.
//
// Threads: Show runs on the worker and AllOff on the user-interface thread, both under the engine
// mutex; Poll and Status on the user-interface thread. The link guards its own handle.
#pragma once

#include <atomic>

#include "log/log.h"
#include "model/control_board.h"
#include "outputs/light_sink.h"
#include "outputs/usb_link.h"
#include "seams/hid_bus.h"

namespace orbilux {

class UsbSink final : public LightSink {
  public:
    // `board` gives the 18 route lists (RouteList 27..44).
    UsbSink(HidBus& bus, const ControlBoard& board, Log& log);

    std::string Name() const override { return "usb"; }
    void Show(const LightFrame& frame) override;
    void AllOff() override;
    SinkStatus Status() const override;

    // The presence poll (start-up, then every 500 ms); true when the status changed. Logs each
    // change after the first poll, whose outcome the engine reports with every sink's.
    bool Poll(std::atomic<int>& device_settings_flag);
    UsbLink& Link() { return link_; }

  private:
    UsbLink link_;
    const ControlBoard& board_;
    Log& log_;
    bool polled_ = false;  // user-interface thread
};

}  // namespace orbilux
