// SPDX-License-Identifier: GPL-3.0-or-later
// Sound sync: this cycle's analysis as WLED's audio-sync packets, to a host or, without one, to
// WLED's multicast group (a multicast group as Host is sent to by Interface and TTL as well), or
// to each of its Targets by unicast. It carries the sound, not the channels, so it has no slot
// keys.
#include "model/net_protocol.h"

namespace orbilux {
namespace {

constexpr NetKeyUse kKeys[] = {
    {.key = &kHostKey, .empty_means = "239.0.0.1"},
    {.key = &kPortKey, .number = 11988, .min = 1, .max = 65535},
    {.key = &kInterfaceKey},
    {.key = &kTtlKey, .number = 1, .min = 1, .max = 255},
    {.key = &kEnabledKey, .number = 1},
    {.key = &kDelayKey, .number = 0, .min = kMinDelayMs, .max = kMaxDelayMs, .only_when_set = true},
    {.key = &kTargetsKey, .only_when_set = true},
};

}  // namespace

extern const NetProtocolSpec kSoundSyncProtocol{.protocol = NetProtocol::SoundSync, .keys = kKeys};

}  // namespace orbilux
