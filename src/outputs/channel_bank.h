// The on/off state of the 18 light channels. Every change goes through Set, which applies the
// inversion switch, records the state, adds the channel's bit to this cycle's parallel-port bytes
// and draws the channel's lamp.
//
// Threads: guarded by the engine mutex (worker cycle, handlers); the board has its own lock.
#pragma once

#include <array>
#include <cstdint>

#include "model/control_board.h"
#include "model/indicator_canvas.h"

namespace orbilux {

inline constexpr int kLptDataReset = 0;
inline constexpr int kLptControlReset = 11;  // bits 0, 1, 3 set: the four control pins low

class ChannelBank {
  public:
    ChannelBank(const ControlBoard& board, IndicatorCanvas& canvas);

    // The channel set: index 0 sets all channels at once, 1..18 one channel, 19 and above nothing.
    // value 0 off, anything else on (before inversion).
    void Set(int index, int value);
    // Start of a cycle: LptData 0, LptControl 11.
    void ResetPortBytes();

    // Entry 0: the value last given to all channels; 1..18: channel states after inversion.
    int32_t Entry(int index) const { return entries_[static_cast<size_t>(index)]; }
    const std::array<int32_t, 19>& Entries() const { return entries_; }
    int LptData() const { return lpt_data_; }
    int LptControl() const { return lpt_control_; }

  private:
    const ControlBoard& board_;
    IndicatorCanvas& canvas_;
    std::array<int32_t, 19> entries_{};
    int lpt_data_ = kLptDataReset;
    int lpt_control_ = kLptControlReset;
};

}  // namespace orbilux
