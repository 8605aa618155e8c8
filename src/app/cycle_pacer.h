// SPDX-License-Identifier: GPL-3.0-or-later
// When the next analysis cycle starts. Cycles are due on a fixed 50 ms grid; a cycle starts at
// the first arrival of new samples inside its window around the due time, so the analysis sees
// sound that has only just reached the program. With no arrival in the window (no sound server,
// a file that ended, an input that cannot tell) it starts on the timer at the window's end. The
// grid keeps the average rate at 20 a second either way; after a cycle that ran late by a whole
// period the grid is laid anew from that cycle, so nothing catches up.
//
// Pure: every call takes the time, so tests drive it with a clock of their own. Used by one
// thread only: the worker owns its copy, so no lock guards it.
#pragma once

#include <chrono>

namespace orbilux {

class CyclePacer {
  public:
    using Clock = std::chrono::steady_clock;

    // period: the average time between cycle starts (50 ms). early, late: how long before and
    // after the due time an arrival may start the cycle; late is also the timer fallback. Both
    // at most half a period, so each window holds one due time only.
    CyclePacer(Clock::duration period, Clock::duration early, Clock::duration late);

    // A cycle starts at `now`: the next one is due a period after this one's due time.
    void CycleStarts(Clock::time_point now);
    // New samples arrived at `now`: whether they start the next cycle.
    bool StartsOnArrival(Clock::time_point now) const { return started_ && now >= due_ - early_; }
    // From when an arrival starts the next cycle.
    Clock::time_point WindowOpens() const { return due_ - early_; }
    // When the next cycle starts if no samples arrive before.
    Clock::time_point Deadline() const { return due_ + late_; }

  private:
    Clock::duration period_;
    Clock::duration early_;
    Clock::duration late_;
    Clock::time_point due_{};  // the next cycle's due time, once a cycle has started
    bool started_ = false;
};

inline constexpr std::chrono::milliseconds kCyclePeriod{50};  // 20 cycles a second on average
// An arrival up to half a period from the due time starts the cycle: any phase of the capture's
// deliveries relative to the grid is caught, and an input that delivers every 50 ms locks on.
inline constexpr std::chrono::milliseconds kCycleEarly{25};
inline constexpr std::chrono::milliseconds kCycleLate{25};

}  // namespace orbilux
