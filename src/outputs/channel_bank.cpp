// SPDX-License-Identifier: GPL-3.0-or-later
#include "outputs/channel_bank.h"

#include "model/control_ids.h"

namespace orbilux {

ChannelBank::ChannelBank(const ControlBoard& board, IndicatorCanvas& canvas)
    : board_(board), canvas_(canvas) {}

void ChannelBank::Set(int index, int value) {
    if (index < 0 || index > kChannelCount) {
        return;
    }
    int v = value != 0 ? 1 : 0;
    if (board_.Value(ids::kInvertToggle) != 0) {
        v = 1 - v;
    }
    entries_[static_cast<size_t>(index)] = v;
    if (v != 0 && index != 0) {
        switched_on_ |= 1u << index;
    }
    canvas_.DrawLamp(index, v);
    if (index == 0) {
        for (int i = 1; i <= kChannelCount; ++i) {
            entries_[static_cast<size_t>(i)] = v;
        }
    }
}

}  // namespace orbilux
