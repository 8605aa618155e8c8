// SPDX-License-Identifier: GPL-3.0-or-later
// The seam to the global hot keys: is Shift, Alt, F6, F7 or F8 down in this cycle, whatever
// program has the focus. Backends: X11KeyState (XInput 2 raw key events) and, in tests, a script.
#pragma once

namespace orbilux {

enum class HotKey { Shift, Alt, F6, F7, F8 };

class KeyState {
  public:
    virtual ~KeyState() = default;
    // Once per cycle, before the IsDown calls of that cycle: takes in the key presses and
    // releases since the previous call. Backends that can only look at this moment keep the
    // default.
    virtual void BeginCycle() {}
    // Down now, or pressed since the previous BeginCycle, so a tap between two cycles counts in
    // exactly one. Shift and Alt count when either the left or the right key is down.
    virtual bool IsDown(HotKey key) = 0;
};

}  // namespace orbilux
