// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard's lock lamps following the tones: Num Lock the low, Caps Lock the mid and Scroll
// Lock the high beat flag. The lamps are saved when the output is switched on and at start-up, and
// put back when it is switched off, and at exit if the output was on at some time during the run
// (otherwise the program never touched them, and a lock the user changed stays as it is). The
// lamps are either the lock keys themselves (X11) or the kernel's LED class (a Wayland session).
//
// Threads: the drives run on the keyboard sink's thread; BeginLockChange, SaveLockStates,
// RestoreLockStates and BeginFinalRestore on the user-interface thread. `mutex_` serialises every
// call into the lamps (and so guards what they saved) and guards the saved and driven states and
// the generation, so a drive under way finishes before a restore starts. It is held across the
// lamps' calls, each a round trip to the X server over lock keys, for as long as the server
// takes: the switch's command takes it only after releasing the engine mutex (BeginLockChange,
// which takes no lock, holds the drives off meanwhile). `final_restore_` is set by
// BeginFinalRestore and tested under `mutex_` by each drive, so once the exit restore has begun no
// drive touches the lamps again. Every save and restore raises the generation: a drive asked for
// before it (the worker read KeyboardToggle still on, under the engine mutex, before the handler
// switched it off and restored) names the older generation and does nothing, so the switch-off
// restore is never undone.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "outputs/lock_toggle_lamps.h"
#include "seams/keyboard_lamps.h"
#include "seams/lock_keys.h"

namespace orbilux {

class BeatLamps {
  public:
    // The lock keys' own lamps, toggled through the locks.
    explicit BeatLamps(LockKeys& keys);
    // Any other lamps; `lamps` must outlive this.
    explicit BeatLamps(KeyboardLamps& lamps);

    // letter 'n', 'c' or 's' (upper case too), state 0 or 1. Over lock keys it toggles only when
    // the lock's toggle state differs, so a lock key held down does not flip the lamp every cycle.
    void SetLockLamp(char letter, int state);
    // enabled is the KeyboardToggle: n, c, s from the three beat flags (0/1), in this order. A
    // lamp is read and set only when its flag differs from the one it was last driven to (since
    // the last save or restore), so a lock the user flips while the lamps are driven is put
    // right at its flag's next change.
    void DriveKeyboardLamps(bool enabled, int low_flag, int mid_flag, int high_flag);
    // The same, only while no save or restore came since Generation() gave `generation`.
    void DriveIfCurrent(uint64_t generation, bool enabled, int low_flag, int mid_flag,
                        int high_flag);
    // Read without `mutex_`, so a drive waiting on the X server never holds up the caller.
    uint64_t Generation() const { return generation_.load(); }
    // The switch changed (called with the engine mutex held, right as the board takes it): from
    // now until the SaveLockStates or RestoreLockStates that follows, no drive touches the lamps,
    // so the save finds the user's locks. Takes no lock: it never waits for a drive under way.
    void BeginLockChange();
    // Caps, Num, Scroll, in this order.
    void SaveLockStates();
    // n, c, s back to the saved states.
    void RestoreLockStates();
    // Exit: from now on DriveKeyboardLamps does nothing; returns once a drive under way is done.
    // Call RestoreLockStates after it.
    void BeginFinalRestore();
    // The exit's restore: BeginFinalRestore, then RestoreLockStates only if a drive ever ran.
    void RestoreAtExit();

    // Over lock keys: the saved toggle states; 0 for other lamps.
    int SavedNum() const;
    int SavedCaps() const;
    int SavedScroll() const;
    // Whether the lamps can be driven, as the last save found them.
    LampStatus Status() const;

  private:
    void SetLockLampLocked(char letter, int state);
    void EndLockChange();
    void DriveLocked(int low_flag, int mid_flag, int high_flag);

    std::unique_ptr<LockToggleLamps> lock_lamps_;  // set when made over lock keys
    KeyboardLamps& lamps_;                         // *lock_lamps_, or the lamps given
    std::atomic<bool> final_restore_{false};
    mutable std::mutex mutex_;  // guards the lamps' use (their saved states) and the driven states
    bool ever_driven_ = false;  // guarded by mutex_: the lamps followed the tones at least once
    std::array<int, 3> driven_ = {-1, -1, -1};  // n, c, s as last driven; -1 not since a save
    std::atomic<uint64_t> generation_{0};       // saves, restores and changes begun so far
    // BeginLockChange calls whose save or restore has not run yet (user-interface thread writes).
    std::atomic<int> changes_begun_{0};
};

}  // namespace orbilux
