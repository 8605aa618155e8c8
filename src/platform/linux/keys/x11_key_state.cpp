// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/keys/x11_key_state.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <algorithm>

namespace orbilux {

namespace {

// Turns raw key events from a private X connection into a steady answer, for each cycle, to
// whether a hot key is down. The constructor selects the events, then reads the keycode table and
// the keys already held. BeginCycle drains the queued events into held_ and leaves the outcome in
// cycle_; IsDown only looks up the key's keycodes in that set. When setup fails, display_ stays
// null and the later calls return without touching the connection.
std::vector<KeySym> KeysymsOf(HotKey key) {
    switch (key) {
        case HotKey::Shift:
            return {XK_Shift_L, XK_Shift_R};
        case HotKey::Alt:
            return {XK_Alt_L, XK_Alt_R, XK_Meta_L, XK_Meta_R};
        case HotKey::F6:
            return {XK_F6};
        case HotKey::F7:
            return {XK_F7};
        case HotKey::F8:
            return {XK_F8};
    }
    return {};
}

// The enum values index keycodes_, so each must stay below 5, and a key added here also needs its
// case in KeysymsOf.
constexpr std::array<HotKey, 5> kHotKeys = {HotKey::Shift, HotKey::Alt, HotKey::F6, HotKey::F7,
                                            HotKey::F8};

}  // namespace

X11KeyState::X11KeyState(const char* display_name) {
    Display* d = XOpenDisplay(display_name);
    if (d == nullptr) {
        return;
    }
    int event = 0, error = 0;
    // 2.1 and later deliver raw events also while another client holds a grab.
    int major = 2, minor = 2;
    if (!XQueryExtension(d, "XInputExtension", &xi_opcode_, &event, &error) ||
        XIQueryVersion(d, &major, &minor) != Success) {
        // display_ is still null, so the destructor would not close this connection.
        XCloseDisplay(d);
        return;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    // X delivers raw events on root windows only, so the selection below names the root window.
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    XISelectEvents(d, DefaultRootWindow(d), &mask, 1);
    // A new keyboard or a changed map, from XKB; without XKB the core MappingNotify, which every
    // client gets unasked, tells the same.
    int xkb_opcode = 0, xkb_error = 0, xkb_major = XkbMajorVersion, xkb_minor = XkbMinorVersion;
    if (XkbQueryExtension(d, &xkb_opcode, &xkb_event_, &xkb_error, &xkb_major, &xkb_minor)) {
        constexpr unsigned long kKeymapEvents = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
        // The mask is passed twice: first the bits to change, then their new values.
        XkbSelectEvents(d, XkbUseCoreKbd, kKeymapEvents, kKeymapEvents);
    } else {
        // BeginCycle tests xkb_event_ >= 0 first, so -1 switches its XKB branch off.
        xkb_event_ = -1;
    }
    // Set before the two reads below, which both go through display_.
    display_ = d;
    ReadKeycodes();
    // Keys already held when we start count as down until their release. A round trip, so the
    // selections are in place when this returns.
    held_.Take(QueryHeld());
}

X11KeyState::~X11KeyState() {
    if (display_ != nullptr) {
        XCloseDisplay(display_);
    }
}

void X11KeyState::ReadKeycodes() {
    ++keymap_reads_;
    for (std::vector<unsigned char>& codes : keycodes_) {
        codes.clear();
    }
    int min_code = 0, max_code = 0;
    XDisplayKeycodes(display_, &min_code, &max_code);
    int per_code = 0;
    KeySym* map = XGetKeyboardMapping(display_, static_cast<KeyCode>(min_code),
                                      max_code - min_code + 1, &per_code);
    KeyCodeSet watched;
    if (map != nullptr) {
        for (HotKey key : kHotKeys) {
            const std::vector<KeySym> wanted = KeysymsOf(key);
            for (int code = min_code; code <= max_code; ++code) {
                // The map is flat, with per_code keysyms for each keycode from min_code on: with
                // min_code 8 and per_code 7, keycode 50 starts at index (50 - 8) * 7 = 294.
                const KeySym* syms = map + static_cast<ptrdiff_t>(code - min_code) * per_code;
                // A match in any column counts, and a key with both Alt_L and Meta_L is still
                // added once.
                const bool carries = std::any_of(syms, syms + per_code, [&](KeySym s) {
                    return std::find(wanted.begin(), wanted.end(), s) != wanted.end();
                });
                if (carries) {
                    keycodes_[static_cast<size_t>(key)].push_back(static_cast<unsigned char>(code));
                    watched[static_cast<size_t>(code)] = true;
                }
            }
        }
        XFree(map);
    }
    // When the map could not be read the lists stay empty, and IsDown gives false for every key.
    held_.Watch(watched);
}

KeyCodeSet X11KeyState::QueryHeld() {
    char keys[32] = {};
    XQueryKeymap(display_, keys);
    KeyCodeSet held;
    for (size_t code = 0; code < kKeyCodes; ++code) {
        // One bit per keycode, lowest bit first: keycode 50 is bit 2 of byte 6. The 32 bytes cover
        // codes 0 to 255.
        held[code] = ((static_cast<unsigned char>(keys[code / 8]) >> (code % 8)) & 1u) != 0;
    }
    return held;
}

void X11KeyState::BeginCycle() {
    std::lock_guard lock(mutex_);
    if (display_ == nullptr) {
        return;
    }
    bool keymap_changed = false;
    // QueuedAfterReading reads what the server has already sent, without a request.
    while (XEventsQueued(display_, QueuedAfterReading) > 0) {
        XEvent ev;
        XNextEvent(display_, &ev);
        if (ev.type == MappingNotify) {
            // A new order of the pointer buttons moves no key, so it alone causes no reread.
            keymap_changed = keymap_changed || ev.xmapping.request != MappingPointer;
            continue;
        }
        if (xkb_event_ >= 0 && ev.type == xkb_event_) {
            const auto& xkb = reinterpret_cast<const XkbAnyEvent&>(ev);
            keymap_changed = keymap_changed || xkb.xkb_type == XkbNewKeyboardNotify ||
                             xkb.xkb_type == XkbMapNotify;
            continue;
        }
        XGenericEventCookie* cookie = &ev.xcookie;
        // The payload is fetched only once type and extension match, and each successful fetch
        // needs the XFreeEventData below.
        if (cookie->type != GenericEvent || cookie->extension != xi_opcode_ ||
            !XGetEventData(display_, cookie)) {
            continue;
        }
        const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
        const auto code = static_cast<size_t>(raw->detail);
        if (cookie->evtype == XI_RawKeyPress) {
            held_.Press(code);
        } else if (cookie->evtype == XI_RawKeyRelease) {
            held_.Release(code);
        }
        XFreeEventData(display_, cookie);
    }
    if (keymap_changed) {
        // Rare (a layout switch, a keyboard plugged in): two round trips are nothing then.
        ReadKeycodes();
        held_.Take(QueryHeld());
    } else if (held_.RecheckDue()) {
        held_.Take(QueryHeld());
    }
    // IsDown reads this copy, so a key cannot change its answer halfway through a cycle.
    cycle_ = held_.EndCycle();
}

void X11KeyState::SyncWithServer() {
    std::lock_guard lock(mutex_);
    if (display_ != nullptr) {
        // False keeps the events that arrive with the reply in the queue; True, in
        // DropQueuedEvents, discards them.
        XSync(display_, False);
    }
}

void X11KeyState::DropQueuedEvents() {
    std::lock_guard lock(mutex_);
    if (display_ != nullptr) {
        XSync(display_, True);
    }
}

int X11KeyState::KeymapReads() {
    std::lock_guard lock(mutex_);
    return keymap_reads_;
}

bool X11KeyState::IsDown(HotKey key) {
    std::lock_guard lock(mutex_);
    // One keycode down is enough: with both Shift keys held, releasing one leaves Shift down.
    for (unsigned char code : keycodes_[static_cast<size_t>(key)]) {
        if (cycle_[code]) {
            return true;
        }
    }
    return false;
}

}  // namespace orbilux
