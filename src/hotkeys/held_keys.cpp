// SPDX-License-Identifier: GPL-3.0-or-later
#include "hotkeys/held_keys.h"

namespace orbilux {

void HeldKeys::Press(size_t code) {
    if (code >= kKeyCodes) {
        return;
    }
    down_[code] = true;
    // What is held at a press counts with it: a quick chord whose modifiers went down in one
    // cycle and whose last key (and every release) fell in the next still counts there, whole.
    pressed_ |= down_;
    if (watched_[code]) {
        quiet_cycles_ = 0;
    }
}

void HeldKeys::Release(size_t code) {
    if (code >= kKeyCodes) {
        return;
    }
    down_[code] = false;
    if (watched_[code]) {
        quiet_cycles_ = 0;
    }
}

void HeldKeys::Take(const KeyCodeSet& down) {
    down_ = down;
    quiet_cycles_ = 0;
}

bool HeldKeys::RecheckDue() const {
    return (down_ & watched_).any() && quiet_cycles_ >= kRecheckCycles;
}

KeyCodeSet HeldKeys::EndCycle() {
    const KeyCodeSet cycle = down_ | pressed_;
    pressed_.reset();
    if (quiet_cycles_ < kRecheckCycles) {
        ++quiet_cycles_;
    }
    return cycle;
}

}  // namespace orbilux
