// SPDX-License-Identifier: GPL-3.0-or-later
// sACN (E1.31): one universe of DMX slots, to a host or, without one, to the universe's
// multicast group (by Interface, TTL hops), at a priority receivers merge sources by.
#include "model/net_protocol.h"

namespace orbilux {
namespace {

constexpr NetKeyUse kKeys[] = {
    {.key = &kHostKey},
    {.key = &kPortKey, .number = 5568, .min = 1, .max = 65535},
    {.key = &kUniverseKey, .number = 1, .min = 1, .max = 63999},
    {.key = &kStartKey, .number = 1, .min = 1, .max = static_cast<int>(kDmxSlots)},
    {.key = &kLayoutKey},
    {.key = &kPixelsKey, .number = 1, .applies = false},
    {.key = &kEnabledKey, .number = 1},
    {.key = &kPriorityKey, .number = 100, .min = 0, .max = 200, .only_when_set = true},
    {.key = &kInterfaceKey, .only_when_set = true},
    {.key = &kTtlKey, .number = 1, .min = 1, .max = 255, .only_when_set = true},
    {.key = &kOrderKey, .text = "forward", .only_when_set = true},
    {.key = &kDelayKey, .number = 0, .min = kMinDelayMs, .max = kMaxDelayMs, .only_when_set = true},
};

ConfigProblem Check(const NetworkOutputConfig& c, const NetProtocolSpec& spec) {
    if (const ConfigProblem p = CheckSlotOutput(c, spec); p != ConfigProblem::None) {
        return p;
    }
    for (const NetKey* key : {&kPriorityKey, &kTtlKey}) {
        if (const ConfigProblem p = CheckKey(c, spec, *key); p != ConfigProblem::None) {
            return p;
        }
    }
    return ConfigProblem::None;
}

}  // namespace

extern const NetProtocolSpec kSacnProtocol{
    .protocol = NetProtocol::Sacn, .keys = kKeys, .check = Check};

}  // namespace orbilux
