// The frame every extra sink receives, made from the engine's state after a cycle's outputs.
#pragma once

#include "model/indicator_canvas.h"
#include "outputs/channel_bank.h"
#include "outputs/light_sink.h"

namespace orbilux {

LightFrame MakeLightFrame(const ChannelBank& bank, const IndicatorColors& colors, uint64_t cycle);

}  // namespace orbilux
