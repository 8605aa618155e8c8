#include "outputs/usb_sink.h"

#include <pthread.h>

namespace orbilux {

UsbSink::UsbSink(HidBus& bus, const ControlBoard& board, Log& log)
    : link_(bus), board_(board), log_(log), sender_([this] { SendLoop(); }) {
    // Named, so that per-thread figures (top -H, /proc) tell it apart.
    pthread_setname_np(sender_.native_handle(), "orbilux-usb");
}

UsbSink::~UsbSink() {
    EndSender();
}

void UsbSink::Show(const LightFrame& frame) {
    // Nothing to write to: the device the poll opens later gets brightness and step anyway.
    if (!link_.IsOpen()) {
        return;
    }
    const GroupBytes group = ComposeGroupBytes(board_, frame.bank);
    const bool changed = frame.brightness != shown_brightness_ || frame.step != shown_step_;
    shown_brightness_ = frame.brightness;
    shown_step_ = frame.step;
    {
        std::lock_guard lock(latch_mutex_);
        if (stage_ != Stage::Sending) {
            return;
        }
        latch_ = Latch{group, frame.brightness, frame.step};
        pending_ = true;
        settings_due_ = settings_due_ || changed;
    }
    work_.notify_one();
}

void UsbSink::SendLoop() {
    std::unique_lock lock(latch_mutex_);
    for (;;) {
        work_.wait(lock, [this] { return pending_ || stage_ != Stage::Sending; });
        if (stage_ != Stage::Sending) {
            break;
        }
        const Latch frame = latch_;
        const bool settings = settings_due_;
        pending_ = false;
        settings_due_ = false;
        sending_ = true;
        lock.unlock();
        SendGroupBytes(link_, frame.group);
        if (settings) {
            SendSettingsBytes(link_, frame.brightness, frame.step);
        }
        lock.lock();
        sending_ = false;
        if (!pending_) {
            idle_.notify_all();
        }
    }
    idle_.notify_all();
}

void UsbSink::EndSender() {
    {
        std::lock_guard lock(latch_mutex_);
        stage_ = Stage::Ended;
        pending_ = false;  // a frame not yet taken is never sent
    }
    work_.notify_one();
    if (sender_.joinable()) {
        sender_.join();  // after a write under way
    }
}

void UsbSink::WaitIdle() {
    std::unique_lock lock(latch_mutex_);
    idle_.wait(lock, [this] { return (!pending_ && !sending_) || stage_ != Stage::Sending; });
}

void UsbSink::AllOff() {
    EndSender();
    // Only this thread writes now.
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

bool UsbSink::Poll() {
    const SinkStatus before = Status();
    const int was_present = link_.LastPresent();
    link_.PollDevice();
    if (was_present == 0 && link_.LastPresent() == 1) {
        // Whatever the controller showed before (nothing, if it was first openable only now).
        std::lock_guard lock(latch_mutex_);
        settings_due_ = true;
    }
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
