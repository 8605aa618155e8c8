// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/channel_fader.h"

#include <algorithm>

namespace orbilux {

ShownChannels Unfaded(const LightFrame& frame) {
    ShownChannels s;
    const uint8_t lit = LitLevel(frame.brightness);
    for (size_t i = 0; i < s.levels.size(); ++i) {
        s.levels[i] = frame.bank[i + 1] != 0 ? lit : 0;
    }
    s.colors = frame.lit_colors;
    s.time_ms = frame.time_ms;
    s.analysis = std::make_shared<const AnalysisView>(frame.analysis);
    return s;
}

void ChannelFader::Take(const LightFrame& frame) {
    AdvanceTo(frame.time_ms);
    per_tick_ = FallPerTick(frame.step);
    const uint8_t lit_level = LitLevel(frame.brightness);
    for (size_t i = 0; i < lit_.size(); ++i) {
        const bool lit = frame.bank[i + 1] != 0;
        uint8_t& level = shown_.levels[i];
        if (lit) {
            level = lit_level;
        } else {
            // A falling channel never shows more than a lit one would now.
            level = std::min(level, lit_level);
            if (lit_[i] && level > 0) {
                level = static_cast<uint8_t>(std::max(0, level - per_tick_));
                ticked_at_[i] = frame.time_ms;
            }
        }
        lit_[i] = lit;
    }
    shown_.colors = frame.lit_colors;
}

void ChannelFader::AdvanceTo(uint64_t now_ms) {
    shown_.time_ms = std::max(shown_.time_ms, now_ms);
    for (size_t i = 0; i < lit_.size(); ++i) {
        uint8_t& level = shown_.levels[i];
        if (lit_[i] || level == 0 || now_ms < ticked_at_[i] + kFallTickMs) {
            continue;
        }
        const uint64_t ticks = (now_ms - ticked_at_[i]) / kFallTickMs;
        const uint64_t lost = ticks * static_cast<uint64_t>(per_tick_);
        level = lost >= level ? 0 : static_cast<uint8_t>(level - lost);
        ticked_at_[i] += ticks * kFallTickMs;
    }
}

bool ChannelFader::Falling() const {
    for (size_t i = 0; i < lit_.size(); ++i) {
        if (!lit_[i] && shown_.levels[i] != 0) {
            return true;
        }
    }
    return false;
}

}  // namespace orbilux
