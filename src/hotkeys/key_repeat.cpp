// SPDX-License-Identifier: GPL-3.0-or-later
#include "hotkeys/key_repeat.h"

namespace orbilux {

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
