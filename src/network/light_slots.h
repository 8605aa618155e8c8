// SPDX-License-Identifier: GPL-3.0-or-later
// The 18 channels of a moment laid out as DMX slots or as RGB pixels, at their levels (see
// channel_fader.h). Pure.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "model/network_output.h"
#include "network/channel_fader.h"
#include "outputs/light_sink.h"

namespace orbilux {

using DmxUniverse = std::array<uint8_t, kDmxSlots>;  // slot 1 at [0]

// One component of a lit colour at `level` (0..255): round(component x level / 255).
constexpr uint8_t Scaled(uint8_t component, uint8_t level) {
    return static_cast<uint8_t>((component * level + 127) / 255);
}

// Where one output's channels sit in a universe.
struct SlotPart {
    SlotLayout layout = SlotLayout::Dimmer;
    int start = 1;  // slot 1..512
    ChannelOrder order = ChannelOrder::Forward;
};

// dimmer: slot Start + n - 1 carries channel n's level; rgb: three slots a channel from Start in
// the channel's lit colour scaled by its level; then laid out in the part's order (mirrored: the
// 18 channels and again 18 to 1, twice the slots). Only the part's slots are written. The caller
// has checked that the channels fit (CheckConfig).
void ComposeSlotsInto(DmxUniverse& u, const ShownChannels& shown, SlotPart part);
// Every part in one universe, the other slots 0.
DmxUniverse ComposeSlots(const ShownChannels& shown, std::span<const SlotPart> parts);

// `pixels` LEDs a channel, channel 1 first, each in the lit colour scaled by the level; then
// in `order` (mirrored: twice the LEDs).
void ComposePixels(const ShownChannels& shown, int pixels, std::vector<uint8_t>& rgb,
                   ChannelOrder order = ChannelOrder::Forward);
// `leds` RGB pixels the 18 channels share (Pixels = auto), channel n from AutoChannelStart, in
// `order` (mirrored: they share the first half, the middle LED of an odd count with it).
void ComposeShared(const ShownChannels& shown, int leds, std::vector<uint8_t>& rgb,
                   ChannelOrder order = ChannelOrder::Forward);

// The frame with only channel `lit` (1..18) lit, or none for 0; colours kept.
LightFrame OnlyChannel(const LightFrame& frame, int lit);
// The frame with every channel lit white at full brightness (`on`), or all dark, switched at once.
LightFrame AllWhite(const LightFrame& frame, bool on);

}  // namespace orbilux
