// SPDX-License-Identifier: GPL-3.0-or-later
// The bytes sent to the USB light controller: three pin-group bytes per frame, brightness and
// step when due (UsbSink decides when), and the all-off bytes at shutdown. Composing is pure; the
// Send functions only hand finished reports to the UsbLink.
#pragma once

#include <array>
#include <cstdint>

#include "model/control_board.h"
#include "model/pins.h"
#include "outputs/channel_bank.h"

namespace orbilux {

class UsbLink;

// Report id 0, then the command byte; always written as one report of length 2.
using DeviceReport = std::array<uint8_t, 2>;

constexpr DeviceReport MakeReport(uint8_t command) {
    return DeviceReport{0, command};
}

// Command byte tags (bits 7..6 or 7..4). 240..255 are never sent.
inline constexpr uint8_t kPcTag = 0;            // 0..63
inline constexpr uint8_t kPbTag = 64;           // 64..127
inline constexpr uint8_t kPdTag = 128;          // 128..191
inline constexpr uint8_t kBrightnessTag = 192;  // 192..207, brightness 0..15
inline constexpr uint8_t kStepLowTag = 208;     // 208..223, step AND 15
inline constexpr uint8_t kStepHighTag = 224;    // 224..239, step shifted right by 4

enum class PinGroup { Pc, Pb, Pd };

struct PinPlace {
    PinGroup group;
    int bit;  // 0..5 within the group byte
};

// Pin n (1..18, RouteList 26 + n, key "OUTn") is entry n - 1. The controller decodes exactly this
// layout; PB and PC do not follow the pin order.
inline constexpr std::array<PinPlace, kPinCount> kPinTable = {{
    {PinGroup::Pd, 0},
    {PinGroup::Pd, 1},
    {PinGroup::Pd, 2},
    {PinGroup::Pd, 3},
    {PinGroup::Pd, 4},
    {PinGroup::Pd, 5},
    {PinGroup::Pb, 5},
    {PinGroup::Pb, 3},
    {PinGroup::Pb, 1},
    {PinGroup::Pb, 0},
    {PinGroup::Pb, 4},
    {PinGroup::Pb, 2},
    {PinGroup::Pc, 5},
    {PinGroup::Pc, 4},
    {PinGroup::Pc, 3},
    {PinGroup::Pc, 2},
    {PinGroup::Pc, 0},
    {PinGroup::Pc, 1},
}};

struct GroupBytes {
    uint8_t pc = kPcTag;
    uint8_t pb = kPbTag;
    uint8_t pd = kPdTag;
    bool operator==(const GroupBytes&) const = default;
};

// routes[n - 1] is RouteList n's selected index: 0 = no channel (bank entry 0, the value last given
// to all channels), 1..18 a channel. Anything else (-1, no selection) switches the pin off and
// never reads outside the bank.
GroupBytes ComposeGroupBytes(const std::array<int, kPinCount>& routes,
                             const std::array<int32_t, kChannelCount + 1>& bank);
// Reads the 18 RouteLists from the board.
GroupBytes ComposeGroupBytes(const ControlBoard& board,
                             const std::array<int32_t, kChannelCount + 1>& bank);
GroupBytes ComposeGroupBytes(const ControlBoard& board, const ChannelBank& bank);

// Brightness 0..15 and step 0..255 (clamped into these ranges): 192 + b, 208 + (s AND 15),
// 224 + (s >> 4).
std::array<uint8_t, 3> SettingsBytes(int brightness, int step);

// PC, PB, PD: three reports.
void SendGroupBytes(UsbLink& link, const GroupBytes& bytes);
// Brightness, step low, step high: three reports.
void SendSettingsBytes(UsbLink& link, int brightness, int step);
// Shutdown: 0, 64, 128, whatever the channels and the invert setting say.
void SendAllOff(UsbLink& link);

}  // namespace orbilux
