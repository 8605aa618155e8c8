// SPDX-License-Identifier: GPL-3.0-or-later
// The USB light controller as a light sink: three pin-group reports for every frame sent;
// brightness and step after them when either changed, when a device was opened (at start or
// again after an unplug) and with the first frame after start-up; the all-off reports at exit;
// and the presence poll that keeps the link open.
//
// A hid_write can wait on the device (a stalled or slow controller), so Show only latches the
// newest frame's reports and the sender thread "orbilux-usb" writes them. A frame not yet taken
// when the next one comes is replaced, never queued; brightness and step once due stay due until
// sent, with the newest values. The sender sleeps until a frame is latched (no wake-up without a
// device: Show latches nothing while no device is open).
//
// Threads: Show on the worker (engine mutex held); AllOff on the user-interface thread (engine
// mutex held): it ends the sender, waiting for a write under way, then writes the all-off
// itself, so those are certainly the last writes; a Show after it does nothing. Poll on the
// user-interface thread; Status on any thread (the status as the last poll left it, copied under
// `status_mutex_`, which guards `status_` only); WaitIdle on any thread but the sender. The
// sender's mutex guards `latch_`; `writing_` belongs to the sender thread, `shown_brightness_` and
// `shown_step_` to the worker. The link's handle mutex is taken only by the writes, never under the
// sender's mutex.
#pragma once

#include <mutex>

#include "log/log.h"
#include "model/control_board.h"
#include "outputs/device_reports.h"
#include "outputs/latest_only_sender.h"
#include "outputs/light_sink.h"
#include "outputs/usb_link.h"
#include "seams/hid_bus.h"

namespace orbilux {

class UsbSink final : public LightSink {
  public:
    // `board` gives the 18 route lists (RouteList 27..44). Starts the sender thread.
    UsbSink(HidBus& bus, const ControlBoard& board, Log& log);
    ~UsbSink() override = default;  // ends the sender (without the all-off)
    UsbSink(const UsbSink&) = delete;
    UsbSink& operator=(const UsbSink&) = delete;

    std::string Name() const override { return "usb"; }
    void Show(const LightFrame& frame) override;
    void AllOff() override;
    SinkStatus Status() const override;
    SinkCapabilities Capabilities() const override {
        return SinkCapability::DimsInHardware | SinkCapability::FadesInHardware;
    }

    // The presence poll (start-up, then every 500 ms); true when the status changed. Logs each
    // change after the first poll, whose outcome the engine reports with every sink's. A device
    // it opens gets brightness and step with the next frame.
    bool Poll();
    UsbLink& Link() { return link_; }

    // Returns once every latched frame has been written (or the sender has ended): for tests and
    // benchmarks that look at the device after a cycle.
    void WaitIdle() { sender_.WaitIdle(); }

  private:
    struct Latch {
        GroupBytes group;
        int brightness = 0;        // 0..15
        int step = 0;              // 0..255
        bool settings_due = true;  // brightness and step go with this frame; true at start-up
    };

    void Write();
    // From the link's user-interface-thread fields: on that thread only.
    SinkStatus LinkStatus() const;

    UsbLink link_;
    const ControlBoard& board_;
    Log& log_;
    bool polled_ = false;  // user-interface thread

    mutable std::mutex status_mutex_;
    SinkStatus status_;  // guarded by status_mutex_; written by Poll

    int shown_brightness_ = -1;  // worker: the values of the last frame latched; -1 none yet
    int shown_step_ = -1;

    Latch latch_;    // guarded by the sender's mutex
    Latch writing_;  // sender thread: the frame it took
    LatestOnlySender sender_{
        "orbilux-usb",
        [this] {
            writing_ = latch_;
            latch_.settings_due = false;
        },
        [this] { Write(); }};  // last member: its thread starts once the rest is made
};

}  // namespace orbilux
