#include "app/light_frame.h"

namespace orbilux {

LightFrame MakeLightFrame(const ChannelBank& bank, const IndicatorColors& colors, uint64_t cycle) {
    LightFrame f;
    f.bank = bank.Entries();
    for (int ch = 1; ch <= kChannelCount; ++ch) {
        f.lit_colors[static_cast<size_t>(ch - 1)] = colors.lamps[static_cast<size_t>(ch)];
    }
    f.cycle = cycle;
    return f;
}

}  // namespace orbilux
