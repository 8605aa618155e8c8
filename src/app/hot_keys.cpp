// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/hot_keys.h"

namespace orbilux {

HotKeyPresses ReadHotKeys(KeyState& keys) {
    HotKeyPresses presses;
    keys.BeginCycle();
    if (!keys.IsDown(HotKey::Shift) || !keys.IsDown(HotKey::Alt)) {
        return presses;
    }
    presses.f6 = keys.IsDown(HotKey::F6);
    presses.f7 = keys.IsDown(HotKey::F7);
    presses.f8 = keys.IsDown(HotKey::F8);
    return presses;
}

}  // namespace orbilux
