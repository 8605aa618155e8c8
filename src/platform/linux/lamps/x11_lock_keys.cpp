// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/lamps/x11_lock_keys.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace orbilux {

namespace {

// Reads and toggles the three lock keys over a private X connection. The constructor settles once,
// for each key, whether it is handled as a modifier or as a named indicator, and keeps that in
// locks_. State and Toggle take mutex_ and follow the chosen method; both read the current state
// through StateLocked, which expects the mutex to be held.
struct LockName {
    KeySym keysym;
    const char* indicator;
};

// The order must match the values of LockKey: the constructor fills locks_ by position here, while
// Slot looks it up by enum value.
constexpr std::array<LockName, 3> kLockNames = {{
    {XK_Num_Lock, "Num Lock"},
    {XK_Caps_Lock, "Caps Lock"},
    {XK_Scroll_Lock, "Scroll Lock"},
}};

size_t Slot(LockKey key) {
    return static_cast<size_t>(key);
}

}  // namespace

X11LockKeys::X11LockKeys(const char* display_name) {
    Display* d = XOpenDisplay(display_name);
    if (d == nullptr) {
        return;
    }
    int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    int xtest_event = 0, xtest_error = 0, xtest_major = 0, xtest_minor = 0;
    // XKB is required, as both methods read through it. XTest is not: without it the keys are
    // tried as indicators.
    if (!XkbQueryExtension(d, &opcode, &event, &error, &major, &minor)) {
        XCloseDisplay(d);
        return;
    }
    const bool xtest =
        XTestQueryExtension(d, &xtest_event, &xtest_error, &xtest_major, &xtest_minor);
    for (size_t i = 0; i < kLockNames.size(); ++i) {
        Lock& lock = locks_[i];
        // The modifier a lock key locks depends on the keymap (Num Lock is often, not always,
        // Mod2), so ask the keymap rather than assume.
        const unsigned mask = XkbKeysymToModifiers(d, kLockNames[i].keysym);
        const KeyCode code = XKeysymToKeycode(d, kLockNames[i].keysym);
        // A modifier lock needs all three: XTest and a keycode to press the key, and a mask to
        // read the result. A mask of 0 means the keysym locks no modifier, a keycode of 0 that no
        // key carries it.
        if (xtest && mask != 0 && code != 0) {
            lock.method = LockMethod::kModifier;
            lock.modifier_mask = mask;
            lock.keycode = code;
            continue;
        }
        // True asks for an existing atom only, so a name the server does not know gives 0 and the
        // key stays kUnavailable.
        const Atom name = XInternAtom(d, kLockNames[i].indicator, True);
        int index = 0;
        Bool on = False;
        if (name != 0 && XkbGetNamedIndicator(d, name, &index, &on, nullptr, nullptr)) {
            lock.method = LockMethod::kIndicator;
            lock.indicator = name;
        }
    }
    display_ = d;
}

X11LockKeys::~X11LockKeys() {
    if (display_ != nullptr) {
        XCloseDisplay(display_);
    }
}

// Takes no lock, because locks_ does not change after construction.
LockMethod X11LockKeys::Method(LockKey key) const {
    return locks_[Slot(key)].method;
}

int X11LockKeys::StateLocked(const Lock& lock) {
    switch (lock.method) {
        case LockMethod::kModifier: {
            XkbStateRec state{};
            if (XkbGetState(display_, XkbUseCoreKbd, &state) != Success) {
                return 0;
            }
            // Only locked modifiers count, not ones merely held down. With mask 0x10 and
            // locked_mods 0x12 the result is 0x10, so the lock is on.
            return (state.locked_mods & lock.modifier_mask) != 0 ? 1 : 0;
        }
        case LockMethod::kIndicator: {
            Bool on = False;
            if (!XkbGetNamedIndicator(display_, lock.indicator, nullptr, &on, nullptr, nullptr)) {
                return 0;
            }
            return on ? 1 : 0;
        }
        case LockMethod::kUnavailable:
            break;
    }
    return 0;
}

int X11LockKeys::State(LockKey key) {
    std::lock_guard lock(mutex_);
    if (display_ == nullptr) {
        return 0;
    }
    return StateLocked(locks_[Slot(key)]);
}

void X11LockKeys::Toggle(LockKey key) {
    std::lock_guard guard(mutex_);
    if (display_ == nullptr) {
        return;
    }
    const Lock& lock = locks_[Slot(key)];
    switch (lock.method) {
        case LockMethod::kModifier:
            // The press needs its release, or the server would take the key as still held.
            // CurrentTime is 0, which XTest reads as no delay.
            XTestFakeKeyEvent(display_, lock.keycode, True, CurrentTime);
            XTestFakeKeyEvent(display_, lock.keycode, False, CurrentTime);
            break;
        case LockMethod::kIndicator: {
            // An indicator is set to a given value, not flipped, so its state is read first, under
            // the same lock as the write. State would lock mutex_ a second time, hence
            // StateLocked.
            const Bool on = StateLocked(lock) != 0 ? False : True;
            // The last False creates no indicator when the name is unknown, and the null map
            // leaves the indicator's own map as it is.
            XkbSetNamedIndicator(display_, lock.indicator, True, on, False, nullptr);
            break;
        }
        case LockMethod::kUnavailable:
            // Nothing was sent, so the round trip below is skipped.
            return;
    }
    // Done when this returns, so that any program (and the keyboard) sees the new state: a toggle
    // is rare now (only when a lamp must change), so the round trip costs nothing that matters.
    XSync(display_, False);
}

}  // namespace orbilux
