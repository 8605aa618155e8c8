// SPDX-License-Identifier: GPL-3.0-or-later
// Which key codes are held, as told by press and release events, and when that account can no
// longer be trusted. A release may never arrive (the focus moved mid-press, a compositor that
// passes on only what it chooses), and a hot key believed held would then step every cycle for
// good. The rule: once a watched key (one of the hot keys) has been held for kRecheckCycles cycles
// with no press or release of any watched key, the caller asks the server which keys are really
// down and hands the answer to Take; again after each further kRecheckCycles quiet cycles. A
// keymap change asks at once (its codes may mean other keys now).
//
// Threads: none of its own; X11KeyState calls it under its mutex.
#pragma once

#include <bitset>
#include <cstddef>

namespace orbilux {

inline constexpr size_t kKeyCodes = 256;
// 20 cycles of 50 ms: a held hot key costs one round trip to the server a second.
inline constexpr int kRecheckCycles = 20;

using KeyCodeSet = std::bitset<kKeyCodes>;

class HeldKeys {
  public:
    // The codes whose long holds are checked (every code of the hot keys).
    void Watch(const KeyCodeSet& codes) { watched_ = codes; }
    void Press(size_t code);
    void Release(size_t code);
    // The server's answer: exactly these codes are down now.
    void Take(const KeyCodeSet& down);
    // A watched key has been held kRecheckCycles cycles without a watched key's event: ask.
    bool RecheckDue() const;
    // After the cycle's events (and any Take): what is down in this cycle, that is held now or
    // pressed since the last EndCycle, with what was held at each of those presses, so a tap
    // between two cycles counts in exactly one, and so does a chord split over two.
    KeyCodeSet EndCycle();

  private:
    KeyCodeSet watched_;
    KeyCodeSet down_;       // held, as the events (or the last Take) tell
    KeyCodeSet pressed_;    // pressed since the last EndCycle
    int quiet_cycles_ = 0;  // cycles ended since the last watched key's event or Take
};

}  // namespace orbilux
