// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cycle_pacer.h"

namespace orbilux {

CyclePacer::CyclePacer(Clock::duration period, Clock::duration early, Clock::duration late)
    : period_(period), early_(early), late_(late) {}

void CyclePacer::CycleStarts(Clock::time_point now) {
    if (!started_) {
        // As if this first cycle had started on the timer: without samples every gap is a period.
        due_ = now - late_;
        started_ = true;
    }
    due_ += period_;
    // A cycle that started a whole period late (a slow cycle, a long stall): lay the grid anew
    // from it rather than run cycles back to back to catch up.
    if (now >= due_) {
        due_ = now + period_;  // the next window opens half a period from now at the earliest
    }
}

}  // namespace orbilux
