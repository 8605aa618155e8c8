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

bool KeyRepeat::Steps(bool down, int& held) {
    if (!down) {
        held = 0;
        return false;
    }
    // The first cycle down is the press; the cycles after the delay are the repeats.
    ++held;
    return held == 1 || held > kRepeatDelayCycles + 1;
}

HotKeyPresses KeyRepeat::Step(const HotKeyPresses& down) {
    return {Steps(down.f6, held_[0]), Steps(down.f7, held_[1]), Steps(down.f8, held_[2])};
}

}  // namespace orbilux
