// SPDX-License-Identifier: GPL-3.0-or-later
#include "outputs/usb_sink.h"

namespace orbilux {

UsbSink::UsbSink(HidBus& bus, const ControlBoard& board, Log& log)
    : link_(bus), board_(board), log_(log) {}

void UsbSink::Show(const LightFrame& frame) {
    // Nothing to write to: the device the poll opens later gets brightness and step anyway.
    if (!link_.IsOpen()) {
        return;
    }
    const GroupBytes group = ComposeGroupBytes(board_, frame.bank);
    const bool changed = frame.brightness != shown_brightness_ || frame.step != shown_step_;
    shown_brightness_ = frame.brightness;
    shown_step_ = frame.step;
    (void)sender_.Latch([&] {
        latch_.group = group;
        latch_.brightness = frame.brightness;
        latch_.step = frame.step;
        // Once due, due until written, with the newest values.
        latch_.settings_due = latch_.settings_due || changed;
    });
}

void UsbSink::Write() {
    SendGroupBytes(link_, writing_.group);
    if (writing_.settings_due) {
        SendSettingsBytes(link_, writing_.brightness, writing_.step);
    }
}

void UsbSink::AllOff() {
    sender_.End();
    // Only this thread writes now.
    SendAllOff(link_);
}

SinkStatus UsbSink::Status() const {
    std::lock_guard lock(status_mutex_);
    return status_;
}

SinkStatus UsbSink::LinkStatus() const {
    switch (link_.LastAbsence()) {
        case UsbLink::Absence::None:
            return {SinkState::Working, {}};
        case UsbLink::Absence::NoIds:
            return {SinkState::Off, "no VID and PID in setting.dat"};
        case UsbLink::Absence::NotFound:
            return {SinkState::Lost, "no controller with VID " + std::to_string(link_.VendorId()) +
                                         " and PID " + std::to_string(link_.ProductId())};
        case UsbLink::Absence::CannotOpen:
            return {SinkState::Lost, link_.LastPath() +
                                         " cannot be opened (see the udev rule in "
                                         "the README)"};
    }
    return {};
}

bool UsbSink::Poll() {
    const SinkStatus before = LinkStatus();
    const int was_present = link_.LastPresent();
    link_.PollDevice();
    if (was_present == 0 && link_.LastPresent() == 1) {
        // Whatever the controller showed before (nothing, if it was first openable only now).
        sender_.Guarded([this] { latch_.settings_due = true; });
    }
    const SinkStatus after = LinkStatus();
    {
        std::lock_guard lock(status_mutex_);
        status_ = after;
    }
    const bool first = !polled_;
    polled_ = true;
    if (after == before && !first) {
        return false;
    }
    if (first) {
        return true;
    }
    if (after.state == SinkState::Working) {
        log_.Info("usb: controller opened at " + link_.LastPath());
    } else if (before.state == SinkState::Working) {
        log_.Warn("usb: controller lost: " + after.reason);
    } else {
        log_.Warn("usb: " + after.reason);
    }
    return true;
}

}  // namespace orbilux
