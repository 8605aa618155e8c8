// SPDX-License-Identifier: GPL-3.0-or-later
// The seam to the keyboard's Num, Caps and Scroll Lock lamps as lamps: light or darken one,
// remember what they showed and put it back. Backends: LockToggleLamps
// (outputs/lock_toggle_lamps.h, over LockKeys: the locks themselves are toggled, as on X11) and
// LedClassLamps (the kernel's LED class: the lamps alone, so typing is unchanged).
//
// A seam of its own rather than a second LockKeys: a lamp is set, not toggled, and what must be
// put back is more than a lock's toggle state (an LED's brightness and its trigger), which the
// lock seam cannot tell.
//
// Threads: not safe for two callers at once; BeatLamps serialises every call under its mutex.
#pragma once

#include <string>

#include "seams/lock_keys.h"

namespace orbilux {

enum class LampAccess {
    Ok,       // at least one lamp can be driven
    NoLamps,  // no keyboard lamp was found
    Denied,   // lamps were found, and none may be written
};

struct LampStatus {
    LampAccess access = LampAccess::Ok;
    std::string reason;  // for the log and the tooltip: which file, and the system's words
};

class KeyboardLamps {
  public:
    virtual ~KeyboardLamps() = default;
    // Remembers what every lamp shows now; the lamps found here are the ones Set drives.
    virtual void Save() = 0;
    virtual void Set(LockKey lamp, bool lit) = 0;
    // Puts back what Save remembered, on the lamps Set changed since.
    virtual void Restore() = 0;
    // As the last Save found the lamps.
    virtual LampStatus Status() const = 0;
};

}  // namespace orbilux
