// SPDX-License-Identifier: GPL-3.0-or-later
#include "outputs/lock_toggle_lamps.h"

namespace orbilux {

void LockToggleLamps::Save() {
    saved_caps_ = keys_.State(LockKey::Caps);
    saved_num_ = keys_.State(LockKey::Num);
    saved_scroll_ = keys_.State(LockKey::Scroll);
}

void LockToggleLamps::Set(LockKey lamp, bool lit) {
    if (keys_.State(lamp) != (lit ? 1 : 0)) {
        keys_.Toggle(lamp);
    }
}

void LockToggleLamps::Restore() {
    Set(LockKey::Num, saved_num_ != 0);
    Set(LockKey::Caps, saved_caps_ != 0);
    Set(LockKey::Scroll, saved_scroll_ != 0);
}

}  // namespace orbilux
