// SPDX-License-Identifier: GPL-3.0-or-later
// The global hot keys as the cycle reads them: Shift+Alt+F6, F7 and F8.
#pragma once

#include "seams/key_state.h"

namespace orbilux {

struct HotKeyPresses {
    bool f6 = false;  // next preset
    bool f7 = false;  // next mode
    bool f8 = false;  // next effect
    bool operator==(const HotKeyPresses&) const = default;
};

// Once per cycle: F6, F7 and F8 are asked, in this order, only while both Shift and Alt are down.
HotKeyPresses ReadHotKeys(KeyState& keys);

}  // namespace orbilux
