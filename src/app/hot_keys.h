// SPDX-License-Identifier: GPL-3.0-or-later
// The global hot keys as the cycle reads them: Shift+Alt+F6, F7 and F8.
#pragma once

#include "hotkeys/key_repeat.h"
#include "seams/key_state.h"

namespace orbilux {

// Once per cycle: F6, F7 and F8 are asked, in this order, only while both Shift and Alt are down.
// What is down in this cycle, not yet what steps (KeyRepeat).
HotKeyPresses ReadHotKeys(KeyState& keys);

}  // namespace orbilux
