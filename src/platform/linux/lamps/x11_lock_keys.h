// SPDX-License-Identifier: GPL-3.0-or-later
// LockKeys on X11 with a connection of its own: the XKB state for reading, XTest key events for
// toggling. A lock that is no modifier of the keymap (Scroll Lock in the usual X keymaps, where
// pressing it changes nothing) is read and set through its named XKB indicator instead, so its
// lamp still follows and no useless key presses reach other programs.
//
// Threads: State and Toggle may be called from the keyboard sink's thread and the user-interface
// thread; `mutex_` guards the display connection. The lock table is set in the constructor.
#pragma once

#include <array>
#include <mutex>

#include "seams/lock_keys.h"

struct _XDisplay;

namespace orbilux {

enum class LockMethod {
    kUnavailable,  // no display, or the keymap knows neither the key nor the indicator
    kModifier,     // locked modifier of the keymap, toggled by a key press
    kIndicator,    // named indicator ("Scroll Lock"), set directly
};

class X11LockKeys final : public LockKeys {
  public:
    // display_name nullptr: $DISPLAY.
    explicit X11LockKeys(const char* display_name = nullptr);
    ~X11LockKeys() override;
    X11LockKeys(const X11LockKeys&) = delete;
    X11LockKeys& operator=(const X11LockKeys&) = delete;

    // False without an X display (a Wayland-only session): State gives 0, Toggle does nothing.
    bool Available() const { return display_ != nullptr; }
    LockMethod Method(LockKey key) const;

    int State(LockKey key) override;
    void Toggle(LockKey key) override;

  private:
    struct Lock {
        LockMethod method = LockMethod::kUnavailable;
        unsigned modifier_mask = 0;   // kModifier
        unsigned char keycode = 0;    // kModifier
        unsigned long indicator = 0;  // kIndicator: the indicator's name atom
    };

    int StateLocked(const Lock& lock);

    std::mutex mutex_;
    _XDisplay* display_ = nullptr;  // guarded by mutex_ after construction
    std::array<Lock, 3> locks_{};   // Num, Caps, Scroll; fixed after construction
};

}  // namespace orbilux
