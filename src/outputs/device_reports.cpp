// SPDX-License-Identifier: GPL-3.0-or-later
#include "outputs/device_reports.h"

#include <algorithm>

#include "model/control_ids.h"
#include "outputs/usb_link.h"

namespace orbilux {

namespace {

void Send(UsbLink& link, uint8_t command) {
    const DeviceReport report = MakeReport(command);
    // A failed write is not repeated: the next frame brings the group bytes again.
    (void)link.WriteReport(report.data(), static_cast<int>(report.size()));
}

}  // namespace

GroupBytes ComposeGroupBytes(const std::array<int, kPinCount>& routes,
                             const std::array<int32_t, kChannelCount + 1>& bank) {
    GroupBytes out;
    for (size_t pin = 0; pin < kPinTable.size(); ++pin) {
        const int route = routes[pin];
        if (route < 0 || route > kChannelCount) {
            continue;
        }
        if (bank[static_cast<size_t>(route)] == 0) {
            continue;
        }
        const auto bit = static_cast<uint8_t>(1u << kPinTable[pin].bit);
        switch (kPinTable[pin].group) {
            case PinGroup::Pc:
                out.pc |= bit;
                break;
            case PinGroup::Pb:
                out.pb |= bit;
                break;
            case PinGroup::Pd:
                out.pd |= bit;
                break;
        }
    }
    return out;
}

GroupBytes ComposeGroupBytes(const ControlBoard& board,
                             const std::array<int32_t, kChannelCount + 1>& bank) {
    std::array<int, kPinCount> routes{};
    for (int pin = 1; pin <= kPinCount; ++pin) {
        routes[static_cast<size_t>(pin - 1)] = board.Value(ids::RouteListId(pin));
    }
    return ComposeGroupBytes(routes, bank);
}

GroupBytes ComposeGroupBytes(const ControlBoard& board, const ChannelBank& bank) {
    return ComposeGroupBytes(board, bank.Entries());
}

std::array<uint8_t, 3> SettingsBytes(int brightness, int step) {
    const int b = std::clamp(brightness, 0, 15);
    const int s = std::clamp(step, 0, 255);
    return {static_cast<uint8_t>(kBrightnessTag + b), static_cast<uint8_t>(kStepLowTag + (s & 15)),
            static_cast<uint8_t>(kStepHighTag + (s >> 4))};
}

void SendGroupBytes(UsbLink& link, const GroupBytes& bytes) {
    Send(link, bytes.pc);
    Send(link, bytes.pb);
    Send(link, bytes.pd);
}

void SendSettingsBytes(UsbLink& link, int brightness, int step) {
    for (uint8_t command : SettingsBytes(brightness, step)) {
        Send(link, command);
    }
}

void SendAllOff(UsbLink& link) {
    SendGroupBytes(link, GroupBytes{});
}

}  // namespace orbilux
