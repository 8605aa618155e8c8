// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/light_slots.h"

namespace orbilux {
namespace {

std::array<uint8_t, 3> Rgb(uint32_t colour, uint8_t level) {
    return {Scaled(static_cast<uint8_t>(colour), level),
            Scaled(static_cast<uint8_t>(colour >> 8), level),
            Scaled(static_cast<uint8_t>(colour >> 16), level)};
}

}  // namespace

void ComposeSlotsInto(DmxUniverse& u, const ShownChannels& shown, SlotPart part) {
    const size_t width = static_cast<size_t>(SlotWidth(part.layout));
    const std::span<uint8_t> own(
        u.data() + (part.start - 1),
        width * kChannelCount * static_cast<size_t>(OrderCopies(part.order)));
    for (int ch = 1; ch <= kChannelCount; ++ch) {
        const size_t i = static_cast<size_t>(ch - 1);
        const uint8_t level = shown.levels[i];
        if (part.layout == SlotLayout::Dimmer) {
            u[static_cast<size_t>(part.start - 1) + i] = level;
        } else {
            const auto rgb = Rgb(shown.colors[i], level);
            const size_t at =
                static_cast<size_t>(part.start - 1) + static_cast<size_t>(kRgbSlots) * i;
            u[at] = rgb[0];
            u[at + 1] = rgb[1];
            u[at + 2] = rgb[2];
        }
    }
    OrderCells(own, width, part.order);
}

DmxUniverse ComposeSlots(const ShownChannels& shown, std::span<const SlotPart> parts) {
    DmxUniverse u{};
    for (const SlotPart& part : parts) {
        ComposeSlotsInto(u, shown, part);
    }
    return u;
}

void ComposePixels(const ShownChannels& shown, int pixels, std::vector<uint8_t>& rgb,
                   ChannelOrder order) {
    const size_t per_channel = static_cast<size_t>(pixels) * static_cast<size_t>(kRgbSlots);
    rgb.assign(per_channel * kChannelCount * static_cast<size_t>(OrderCopies(order)), 0);
    for (int ch = 1; ch <= kChannelCount; ++ch) {
        const size_t i = static_cast<size_t>(ch - 1);
        if (shown.levels[i] == 0) {
            continue;
        }
        const auto c = Rgb(shown.colors[i], shown.levels[i]);
        uint8_t* p = rgb.data() + per_channel * i;
        for (int k = 0; k < pixels; ++k, p += 3) {
            p[0] = c[0];
            p[1] = c[1];
            p[2] = c[2];
        }
    }
    OrderCells(std::span<uint8_t>(rgb), kRgbSlots, order);
}

void ComposeShared(const ShownChannels& shown, int leds, std::vector<uint8_t>& rgb,
                   ChannelOrder order) {
    rgb.assign(static_cast<size_t>(std::max(leds, 0)) * kRgbSlots, 0);
    const int64_t forward =
        static_cast<int64_t>(ForwardCells(static_cast<size_t>(std::max(leds, 0)), order));
    for (int ch = 0; ch < kChannelCount; ++ch) {
        const size_t i = static_cast<size_t>(ch);
        if (shown.levels[i] == 0) {
            continue;
        }
        const auto c = Rgb(shown.colors[i], shown.levels[i]);
        for (int64_t led = AutoChannelStart(forward, ch); led < AutoChannelStart(forward, ch + 1);
             ++led) {
            uint8_t* p = rgb.data() + static_cast<size_t>(led) * kRgbSlots;
            p[0] = c[0];
            p[1] = c[1];
            p[2] = c[2];
        }
    }
    OrderCells(std::span<uint8_t>(rgb), kRgbSlots, order);
}

LightFrame OnlyChannel(const LightFrame& frame, int lit) {
    LightFrame f = frame;
    f.bank.fill(0);
    if (lit >= 1 && lit <= kChannelCount) {
        f.bank[static_cast<size_t>(lit)] = 1;
    }
    return f;
}

LightFrame AllWhite(const LightFrame& frame, bool on) {
    LightFrame f = frame;
    f.bank.fill(on ? 1 : 0);
    f.lit_colors.fill(0xFFFFFFu);
    f.brightness = 15;
    f.step = 255;  // no fall: a flash ends at once
    return f;
}

}  // namespace orbilux
