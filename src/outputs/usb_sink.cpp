#include "outputs/usb_sink.h"

#include "outputs/device_reports.h"

namespace orbilux {

UsbSink::UsbSink(HidBus& bus, const ControlBoard& board, Log& log)
    : link_(bus), board_(board), log_(log) {}

void UsbSink::Show(const LightFrame& frame) {
    SendGroupBytes(link_, ComposeGroupBytes(board_, frame.bank));
    if (frame.settings_due) {
        SendSettingsBytes(link_, frame.brightness, frame.step);
    }
}

void UsbSink::AllOff() {
    SendAllOff(link_);
}

SinkStatus UsbSink::Status() const {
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

bool UsbSink::Poll(std::atomic<int>& device_settings_flag) {
    const SinkStatus before = Status();
    link_.PollDevice(device_settings_flag);
    const SinkStatus after = Status();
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
