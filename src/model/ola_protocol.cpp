// SPDX-License-Identifier: GPL-3.0-or-later
// OLA: one universe of olad on this machine, reached at its RPC port.
#include "model/net_protocol.h"

namespace orbilux {
namespace {

constexpr NetKeyUse kKeys[] = {
    {.key = &kHostKey, .applies = false},
    {.key = &kPortKey, .number = kOlaDefaultPort, .min = 1, .max = 65535},
    {.key = &kUniverseKey, .number = 1, .min = 0},
    {.key = &kStartKey, .number = 1, .min = 1, .max = static_cast<int>(kDmxSlots)},
    {.key = &kLayoutKey},
    {.key = &kPixelsKey, .number = 1, .applies = false},
    {.key = &kEnabledKey, .number = 1},
    {.key = &kOrderKey, .text = "forward", .only_when_set = true},
    {.key = &kDelayKey, .number = 0, .min = kMinDelayMs, .max = kMaxDelayMs, .only_when_set = true},
};

}  // namespace

extern const NetProtocolSpec kOlaProtocol{
    .protocol = NetProtocol::Ola, .keys = kKeys, .check = CheckSlotOutput};

}  // namespace orbilux
