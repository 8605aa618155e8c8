// SPDX-License-Identifier: GPL-3.0-or-later
// DDP: Pixels LEDs a channel in the lit colours, from pixel Start of a receiver such as WLED.
#include "model/channels.h"
#include "model/net_protocol.h"

namespace orbilux {
namespace {

constexpr NetKeyUse kKeys[] = {
    {.key = &kHostKey, .required = true},
    {.key = &kPortKey, .number = 4048, .min = 1, .max = 65535},
    {.key = &kUniverseKey, .number = 1, .applies = false},
    {.key = &kStartKey, .number = 0, .min = 0, .max = kMaxDdpStartPixel, .unit = "ac219"},
    {.key = &kLayoutKey, .applies = false},
    {.key = &kPixelsKey,
     .number = 1,
     .min = 1,
     .max = kMaxPixelsPerChannel,
     .new_takes_word = true},
    {.key = &kEnabledKey, .number = 1},
    {.key = &kOrderKey, .text = "forward", .only_when_set = true},
    {.key = &kLengthKey,
     .number = 0,
     .min = 0,
     .max = kMaxDdpStartPixel + kMaxAutoLeds,
     .only_when_set = true},
    {.key = &kDelayKey, .number = 0, .min = kMinDelayMs, .max = kMaxDelayMs, .only_when_set = true},
};

ConfigProblem Check(const NetworkOutputConfig& c, const NetProtocolSpec& spec) {
    for (const NetKey* key :
         {&kPortKey, &kHostKey, &kPixelsKey, &kStartKey, &kOrderKey, &kLengthKey}) {
        if (const ConfigProblem p = CheckKey(c, spec, *key); p != ConfigProblem::None) {
            return p;
        }
    }
    return ConfigProblem::None;
}

int64_t Leds(const NetworkOutputConfig& c) {
    if (c.pixels == kAutoPixels) {
        return kMaxAutoLeds;
    }
    return int64_t{kChannelCount} * c.pixels * OrderCopies(OrderOf(c));
}

}  // namespace

extern const NetProtocolSpec kDdpProtocol{
    .protocol = NetProtocol::Ddp, .keys = kKeys, .check = Check, .leds = Leds};

}  // namespace orbilux
