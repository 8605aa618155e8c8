// SPDX-License-Identifier: GPL-3.0-or-later
#include "hotkeys/shortcut_holds.h"

namespace orbilux {

void ShortcutHolds::Activated(size_t shortcut) {
    if (shortcut >= kCount) {
        return;
    }
    pressed_[shortcut] = true;
    held_[shortcut] = true;
    held_cycles_[shortcut] = 0;
}

void ShortcutHolds::Deactivated(size_t shortcut) {
    if (shortcut >= kCount) {
        return;
    }
    held_[shortcut] = false;
    releases_seen_ = true;
}

ShortcutHolds::Counts ShortcutHolds::BeginCycle() {
    Counts counts{};
    for (size_t i = 0; i < kCount; ++i) {
        const bool holding = releases_seen_ && held_[i] && held_cycles_[i] < kMaxHeldCycles;
        counts[i] = pressed_[i] || holding;
        if (held_[i] && ++held_cycles_[i] >= kMaxHeldCycles) {
            held_[i] = false;
        }
        pressed_[i] = false;
    }
    return counts;
}

}  // namespace orbilux
