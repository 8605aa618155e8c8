// SPDX-License-Identifier: GPL-3.0-or-later
// The on/off state of the 18 light channels. Every change goes through Set, which applies the
// inversion switch, records the state, notes which channels were switched on in this cycle (the
// parallel port shows only those) and draws the channel's lamp.
//
// Threads: guarded by the engine mutex (worker cycle, handlers); the board has its own lock.
#pragma once

#include <array>
#include <cstdint>

#include "model/control_board.h"
#include "model/indicator_canvas.h"

namespace orbilux {

class ChannelBank {
  public:
    ChannelBank(const ControlBoard& board, IndicatorCanvas& canvas);

    // The channel set: index 0 sets all channels at once, 1..18 one channel, 19 and above nothing.
    // value 0 off, anything else on (before inversion).
    void Set(int index, int value);
    // Start of a cycle: no channel switched on yet.
    void ResetPortBytes() { switched_on_ = 0; }

    // Entry 0: the value last given to all channels; 1..18: channel states after inversion.
    int32_t Entry(int index) const { return entries_[static_cast<size_t>(index)]; }
    const std::array<int32_t, 19>& Entries() const { return entries_; }
    // Bit n set: channel n (1..18) was switched on (after inversion) by a Set since the last
    // ResetPortBytes. Sets of index 0 leave it alone.
    uint32_t SwitchedOn() const { return switched_on_; }

  private:
    const ControlBoard& board_;
    IndicatorCanvas& canvas_;
    std::array<int32_t, 19> entries_{};
    uint32_t switched_on_ = 0;
};

}  // namespace orbilux
