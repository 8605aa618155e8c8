#include "network/light_slots.h"

namespace orbilux {
namespace {

std::array<uint8_t, 3> Rgb(uint32_t colour) {
    return {static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8),
            static_cast<uint8_t>(colour >> 16)};
}

bool Lit(const LightFrame& f, int channel) {
    return f.bank[static_cast<size_t>(channel)] != 0;
}

}  // namespace

DmxUniverse ComposeSlots(const LightFrame& frame, SlotLayout layout, int start) {
    DmxUniverse u{};
    for (int ch = 1; ch <= kChannelCount; ++ch) {
        if (!Lit(frame, ch)) {
            continue;
        }
        if (layout == SlotLayout::Dimmer) {
            u[static_cast<size_t>(start - 1 + ch - 1)] = 255;
        } else {
            const auto rgb = Rgb(frame.lit_colors[static_cast<size_t>(ch - 1)]);
            const size_t at = static_cast<size_t>(start - 1 + 3 * (ch - 1));
            u[at] = rgb[0];
            u[at + 1] = rgb[1];
            u[at + 2] = rgb[2];
        }
    }
    return u;
}

void ComposePixels(const LightFrame& frame, int pixels, std::vector<uint8_t>& rgb) {
    const size_t per_channel = static_cast<size_t>(pixels) * 3;
    rgb.assign(per_channel * kChannelCount, 0);
    for (int ch = 1; ch <= kChannelCount; ++ch) {
        if (!Lit(frame, ch)) {
            continue;
        }
        const auto c = Rgb(frame.lit_colors[static_cast<size_t>(ch - 1)]);
        uint8_t* p = rgb.data() + per_channel * static_cast<size_t>(ch - 1);
        for (int i = 0; i < pixels; ++i, p += 3) {
            p[0] = c[0];
            p[1] = c[1];
            p[2] = c[2];
        }
    }
}

LightFrame OnlyChannel(const LightFrame& frame, int lit) {
    LightFrame f = frame;
    f.bank.fill(0);
    if (lit >= 1 && lit <= kChannelCount) {
        f.bank[static_cast<size_t>(lit)] = 1;
    }
    return f;
}

}  // namespace orbilux
