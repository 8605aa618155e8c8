// The seam to the global hot keys: is Shift, Alt, F6, F7 or F8 down right now, whatever program
// has the focus. Backends: X11KeyState (key map of its own X connection) and, in tests, a script.
#pragma once

namespace orbilux {

enum class HotKey { Shift, Alt, F6, F7, F8 };

class KeyState {
  public:
    virtual ~KeyState() = default;
    // Shift and Alt count when either the left or the right key is down.
    virtual bool IsDown(HotKey key) = 0;
};

}  // namespace orbilux
