// SPDX-License-Identifier: GPL-3.0-or-later
// KeyState on X11: XInput 2 raw key events on the root window of a connection of its own, which
// show every key press whatever program has the focus, without grabbing any key from it. Nothing
// reads the connection between cycles: BeginCycle takes in the events queued since the last cycle
// without a round trip to the server, so the hot keys cost no wake-up of their own, and a tap
// shorter than a cycle is still seen (once).
//
// The keycode table follows the keymap: a keymap change (XKB new-keyboard and map notifications,
// the core MappingNotify: a layout switch, another keyboard, setxkbmap, xmodmap) is among the
// queued events, and BeginCycle then reads the table and the held keys afresh. A release that is
// never seen holds no key for good (HeldKeys: the server is asked after a second held).
//
// Threads: BeginCycle and IsDown are called by the worker; `mutex_` guards the connection, the
// keycode table and the key states should another thread ask.
#pragma once

#include <array>
#include <mutex>
#include <vector>

#include "hotkeys/held_keys.h"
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

    // Tests: a round trip, and every event it brought is dropped unread, as a release that
    // never reaches us (nothing real on a test server loses one).
    void DropQueuedEvents();

    // How often the keycode table was read, the constructor's read included (tests).
    int KeymapReads();

  private:
    // The caller holds mutex_.
    void ReadKeycodes();
    KeyCodeSet QueryHeld();

    std::mutex mutex_;
    _XDisplay* display_ = nullptr;  // guarded by mutex_ after construction
    int xi_opcode_ = 0;             // the XInput extension's major opcode
    int xkb_event_ = -1;            // the XKB extension's event code; -1 without XKB
    // Guarded by mutex_: every keycode that carries one of the key's keysyms (Shift_L/Shift_R,
    // Alt_L/Alt_R/Meta), as the keymap last read tells.
    std::array<std::vector<unsigned char>, 5> keycodes_{};
    int keymap_reads_ = 0;  // guarded by mutex_
    HeldKeys held_;         // guarded by mutex_
    KeyCodeSet cycle_;      // guarded by mutex_: down in this cycle
};

}  // namespace orbilux
