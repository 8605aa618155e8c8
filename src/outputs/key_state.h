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

struct HotKeyPresses {
    bool f6 = false;  // next preset
    bool f7 = false;  // next mode
    bool f8 = false;  // next effect
    bool operator==(const HotKeyPresses&) const = default;
};

// Once per cycle: F6, F7 and F8 are asked, in this order, only while both Shift and Alt are down.
HotKeyPresses ReadHotKeys(KeyState& keys);

}  // namespace orbilux
