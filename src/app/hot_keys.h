// SPDX-License-Identifier: GPL-3.0-or-later
// The global hot keys as the cycle reads them: Shift+Alt+F6, F7 and F8.
#pragma once

#include <array>

#include "seams/key_state.h"

namespace orbilux {

struct HotKeyPresses {
    bool f6 = false;  // next preset
    bool f7 = false;  // next mode
    bool f8 = false;  // next effect
    bool operator==(const HotKeyPresses&) const = default;
};

// Once per cycle: F6, F7 and F8 are asked, in this order, only while both Shift and Alt are down.
// What is down in this cycle, not yet what steps (KeyRepeat).
HotKeyPresses ReadHotKeys(KeyState& keys);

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
