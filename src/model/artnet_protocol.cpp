// SPDX-License-Identifier: GPL-3.0-or-later
// Art-Net (ArtDmx): one universe of DMX slots at a port-address, to a host only.
#include "model/net_protocol.h"

namespace orbilux {
namespace {

constexpr NetKeyUse kKeys[] = {
    {.key = &kHostKey, .required = true},
    {.key = &kPortKey, .number = 6454, .min = 1, .max = 65535},
    {.key = &kUniverseKey, .number = 0, .min = 0, .max = 32767},
    {.key = &kStartKey, .number = 1, .min = 1, .max = static_cast<int>(kDmxSlots)},
    {.key = &kLayoutKey},
    {.key = &kPixelsKey, .number = 1, .applies = false},
    {.key = &kEnabledKey, .number = 1},
    {.key = &kOrderKey, .text = "forward", .only_when_set = true},
    {.key = &kDelayKey, .number = 0, .min = kMinDelayMs, .max = kMaxDelayMs, .only_when_set = true},
};

}  // namespace

extern const NetProtocolSpec kArtNetProtocol{
    .protocol = NetProtocol::ArtNet, .keys = kKeys, .check = CheckSlotOutput};

}  // namespace orbilux
