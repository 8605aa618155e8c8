// SPDX-License-Identifier: GPL-3.0-or-later
// The program's life from start-up to the end of the event loop, one step at a time and never
// back.
#pragma once

namespace orbilux {

enum class Lifecycle {
    Starting,          // start-up under way: nothing has been read that an exit may save
    Running,           // the event loop serves the user
    ShuttingDown,      // an exit saved the settings; outputs stop, the final writes are due
    FinalOutputsDone,  // the all-off writes went out: nothing more reaches a light
    LoopEnded,         // the event loop was told to end
};

// Whether `from` may move to `to`: only forward, one or more steps.
constexpr bool MayAdvance(Lifecycle from, Lifecycle to) {
    return static_cast<int>(to) > static_cast<int>(from);
}

}  // namespace orbilux
