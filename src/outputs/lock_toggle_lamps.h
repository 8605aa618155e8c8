// SPDX-License-Identifier: GPL-3.0-or-later
// The lamps as the lock keys themselves (X11): a lamp is set by toggling its lock when the lock's
// state differs, and the saved states are the three locks' toggle states.
//
// Threads: none of its own; BeatLamps serialises every call.
#pragma once

#include "seams/keyboard_lamps.h"
#include "seams/lock_keys.h"

namespace orbilux {

class LockToggleLamps final : public KeyboardLamps {
  public:
    explicit LockToggleLamps(LockKeys& keys) : keys_(keys) {}

    // Caps, Num, Scroll, in this order.
    void Save() override;
    // Reads the lock, toggles it only when it differs.
    void Set(LockKey lamp, bool lit) override;
    // Num, Caps, Scroll back to the saved states.
    void Restore() override;
    LampStatus Status() const override { return {}; }

    int SavedNum() const { return saved_num_; }
    int SavedCaps() const { return saved_caps_; }
    int SavedScroll() const { return saved_scroll_; }

  private:
    LockKeys& keys_;
    int saved_num_ = 0;  // toggle states, 0 or 1
    int saved_caps_ = 0;
    int saved_scroll_ = 0;
};

}  // namespace orbilux
