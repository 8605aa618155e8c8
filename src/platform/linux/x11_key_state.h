// KeyState on X11: the key map (XQueryKeymap) of a connection of its own, so the hot keys work
// whatever program has the focus. A key counts as down only while it is held: a press shorter
// than one cycle between two queries is not seen.
//
// Threads: called by the worker once per cycle; `mutex_` guards the connection should another
// thread ask. The keycode table is built in the constructor from the keymap of that moment.
#pragma once

#include <array>
#include <mutex>
#include <vector>

#include "seams/key_state.h"

struct _XDisplay;

namespace orbilux {

class X11KeyState final : public KeyState {
  public:
    // display_name nullptr: $DISPLAY.
    explicit X11KeyState(const char* display_name = nullptr);
    ~X11KeyState() override;
    X11KeyState(const X11KeyState&) = delete;
    X11KeyState& operator=(const X11KeyState&) = delete;

    // False without an X display: no key is ever down.
    bool Available() const { return display_ != nullptr; }
    bool IsDown(HotKey key) override;

  private:
    std::mutex mutex_;
    _XDisplay* display_ = nullptr;  // guarded by mutex_ after construction
    // Every keycode that carries one of the key's keysyms (Shift_L/Shift_R, Alt_L/Alt_R/Meta).
    std::array<std::vector<unsigned char>, 5> keycodes_{};
};

}  // namespace orbilux
