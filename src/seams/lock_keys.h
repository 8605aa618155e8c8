// SPDX-License-Identifier: GPL-3.0-or-later
// The seam to the keyboard's lock keys: read a lock's toggle state, toggle it.
// Backends: X11LockKeys (XKB state, XTest key events) and, in tests, an in-memory keyboard.
#pragma once

namespace orbilux {

enum class LockKey { Num, Caps, Scroll };

class LockKeys {
  public:
    virtual ~LockKeys() = default;
    // The toggle state, 0 or 1 (not whether the key is held down).
    virtual int State(LockKey key) = 0;
    // A synthesised press and release; the system flips the lock and its lamp.
    virtual void Toggle(LockKey key) = 0;
};

}  // namespace orbilux
