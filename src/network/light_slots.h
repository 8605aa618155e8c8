// The 18 channel states of a frame laid out as DMX slots or as RGB pixels. Pure.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/network_output.h"
#include "outputs/light_sink.h"

namespace orbilux {

using DmxUniverse = std::array<uint8_t, kDmxSlots>;  // slot 1 at [0]

// dimmer: slot Start + n - 1 is 255 when channel n is lit, 0 when dark; rgb: three slots a
// channel from Start in the channel's lit colour, all 0 when dark. Slots outside stay 0. The
// caller has checked that the channels fit (CheckConfig).
DmxUniverse ComposeSlots(const LightFrame& frame, SlotLayout layout, int start);

// `pixels` LEDs a channel, channel 1 first, each in the lit colour or black.
void ComposePixels(const LightFrame& frame, int pixels, std::vector<uint8_t>& rgb);

// The frame with only channel `lit` (1..18) lit, or none for 0; colours kept.
LightFrame OnlyChannel(const LightFrame& frame, int lit);

}  // namespace orbilux
