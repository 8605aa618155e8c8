// sACN (E1.31): one universe of DMX slots, to a host or, without one, to the universe's
// multicast group.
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
};

}  // namespace

extern const NetProtocolSpec kSacnProtocol{
    .protocol = NetProtocol::Sacn, .keys = kKeys, .check = CheckSlotOutput};

}  // namespace orbilux
