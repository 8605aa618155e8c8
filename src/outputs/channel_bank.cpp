#include "outputs/channel_bank.h"

#include "model/control_ids.h"

namespace orbilux {

ChannelBank::ChannelBank(const ControlBoard& board, IndicatorCanvas& canvas)
    : board_(board), canvas_(canvas) {}

void ChannelBank::ResetPortBytes() {
    lpt_data_ = kLptDataReset;
    lpt_control_ = kLptControlReset;
}

void ChannelBank::Set(int index, int value) {
    if (index < 0 || index > kChannelCount) {
        return;
    }
    int v = value != 0 ? 1 : 0;
    if (board_.Value(ids::kInvertToggle) != 0) {
        v = 1 - v;
    }
    entries_[static_cast<size_t>(index)] = v;
    if (v != 0) {
        if (index >= 4 && index <= 11) {
            lpt_data_ += 1 << (index - 4);
        } else if (index == 12) {
            lpt_control_ -= 1;
        } else if (index == 13) {
            lpt_control_ -= 2;
        } else if (index == 14) {
            lpt_control_ += 4;
        } else if (index == 15) {
            lpt_control_ -= 8;
        }
    }
    canvas_.DrawLamp(index, v);
    if (index == 0) {
        for (int i = 1; i <= kChannelCount; ++i) {
            entries_[static_cast<size_t>(i)] = v;
        }
    }
}

}  // namespace orbilux
