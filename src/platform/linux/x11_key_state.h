// KeyState on X11: XInput 2 raw key events on the root window of a connection of its own, which
// show every key press whatever program has the focus, without grabbing any key from it. Nothing
// reads the connection between cycles: BeginCycle takes in the events queued since the last cycle
// without a round trip to the server, so the hot keys cost no wake-up of their own, and a tap
// shorter than a cycle is still seen (once).
//
// Threads: BeginCycle and IsDown are called by the worker; `mutex_` guards the connection and
// the key states should another thread ask. The keycode table is built in the constructor from
// the keymap of that moment.
#pragma once

#include <array>
#include <bitset>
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

    // False without an X display or without XInput 2: no key is ever down.
    bool Available() const { return display_ != nullptr; }
    void BeginCycle() override;
    // A round trip: every key event of input the server took in before this call is then queued
    // for the next BeginCycle (tests, which press keys from another client).
    void SyncWithServer();
    bool IsDown(HotKey key) override;

  private:
    std::mutex mutex_;
    _XDisplay* display_ = nullptr;  // guarded by mutex_ after construction
    int xi_opcode_ = 0;             // the XInput extension's major opcode
    // Every keycode that carries one of the key's keysyms (Shift_L/Shift_R, Alt_L/Alt_R/Meta).
    std::array<std::vector<unsigned char>, 5> keycodes_{};
    std::bitset<256> down_;     // guarded by mutex_: keycodes held, as the events tell
    std::bitset<256> pressed_;  // guarded by mutex_: pressed since the last BeginCycle
    std::bitset<256> cycle_;    // guarded by mutex_: down in this cycle
};

}  // namespace orbilux
