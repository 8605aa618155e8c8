// SPDX-License-Identifier: GPL-3.0-or-later
// Which hot keys step in a cycle, from which are down: the same rule for the X keys and the
// portal's shortcuts.
#pragma once

#include <array>

namespace orbilux {

struct HotKeyPresses {
    bool f6 = false;  // next preset
    bool f7 = false;  // next mode
    bool f8 = false;  // next effect
    bool operator==(const HotKeyPresses&) const = default;
};

// A hot key steps as a keyboard's own repeat types: once at the press, and while it is held past
// kRepeatDelayCycles, once in every cycle from then on until its release. Without it a tap of
// 100 ms (two or three cycles down) stepped two or three times.
// Threads: none of its own; the worker alone calls it.
class KeyRepeat {
  public:
    // The delay before a held key repeats: 8 cycles of 50 ms, 0.4 s; a hold longer than that
    // steps every cycle.
    static constexpr int kRepeatDelayCycles = 8;

    // From what is down in this cycle, what steps in it.
    HotKeyPresses Step(const HotKeyPresses& down);

  private:
    bool Steps(bool down, int& held);
    std::array<int, 3> held_{};  // cycles each key has been down in a row; 0 while up
};

}  // namespace orbilux
