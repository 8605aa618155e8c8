// SPDX-License-Identifier: GPL-3.0-or-later
// What the desktop portal's Activated and Deactivated signals mean to the cycle: a shortcut is
// down in the cycles the X hot key would be, a press in the next cycle, a hold in every cycle
// until its release (KeyRepeat then makes the steps of both paths). Portals need not send
// Deactivated at all; until one has been seen, every Activated counts once, so a release that
// never comes cannot hold for good. A hold seen for longer than kMaxHeldCycles is taken as
// released.
//
// Threads: none of its own; the owner guards it (PortalHotKeys::mutex_).
#pragma once

#include <array>
#include <cstddef>

namespace orbilux {

// The longest hold that still counts, in cycles (20 a second: 3 s, longer than any hold meant to
// step; a release lost by the desktop then steps for no longer than that).
inline constexpr int kMaxHeldCycles = 60;

class ShortcutHolds {
  public:
    static constexpr size_t kCount = 3;  // next preset, next mode, next effect
    using Counts = std::array<bool, kCount>;

    void Activated(size_t shortcut);
    void Deactivated(size_t shortcut);
    // Once per cycle: which shortcuts count in this cycle.
    Counts BeginCycle();

  private:
    std::array<bool, kCount> held_{};
    std::array<bool, kCount> pressed_{};     // activated since the last cycle
    std::array<int, kCount> held_cycles_{};  // cycles counted for the current hold
    bool releases_seen_ = false;             // this portal sends Deactivated
};

}  // namespace orbilux
