#include "platform/linux/x11_key_state.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <algorithm>

namespace orbilux {

namespace {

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
        XCloseDisplay(d);
        return;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    XISelectEvents(d, DefaultRootWindow(d), &mask, 1);
    // Keys already held when we start count as down until their release.
    char keys[32] = {};
    XQueryKeymap(d, keys);  // a round trip, so the selection is in place when this returns
    for (int code = 0; code < 256; ++code) {
        down_[static_cast<size_t>(code)] =
            ((static_cast<unsigned char>(keys[code / 8]) >> (code % 8)) & 1u) != 0;
    }
    int min_code = 0, max_code = 0;
    XDisplayKeycodes(d, &min_code, &max_code);
    int per_code = 0;
    KeySym* map =
        XGetKeyboardMapping(d, static_cast<KeyCode>(min_code), max_code - min_code + 1, &per_code);
    if (map != nullptr) {
        for (HotKey key : kHotKeys) {
            const std::vector<KeySym> wanted = KeysymsOf(key);
            for (int code = min_code; code <= max_code; ++code) {
                const KeySym* syms = map + static_cast<ptrdiff_t>(code - min_code) * per_code;
                const bool carries = std::any_of(syms, syms + per_code, [&](KeySym s) {
                    return std::find(wanted.begin(), wanted.end(), s) != wanted.end();
                });
                if (carries) {
                    keycodes_[static_cast<size_t>(key)].push_back(static_cast<unsigned char>(code));
                }
            }
        }
        XFree(map);
    }
    display_ = d;
}

X11KeyState::~X11KeyState() {
    if (display_ != nullptr) {
        XCloseDisplay(display_);
    }
}

void X11KeyState::BeginCycle() {
    std::lock_guard lock(mutex_);
    if (display_ == nullptr) {
        return;
    }
    // QueuedAfterReading reads what the server has already sent, without a request.
    while (XEventsQueued(display_, QueuedAfterReading) > 0) {
        XEvent ev;
        XNextEvent(display_, &ev);
        XGenericEventCookie* cookie = &ev.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != xi_opcode_ ||
            !XGetEventData(display_, cookie)) {
            continue;
        }
        const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
        const auto code = static_cast<size_t>(raw->detail);
        if (code < down_.size()) {
            if (cookie->evtype == XI_RawKeyPress) {
                down_[code] = true;
                pressed_[code] = true;
            } else if (cookie->evtype == XI_RawKeyRelease) {
                down_[code] = false;
            }
        }
        XFreeEventData(display_, cookie);
    }
    cycle_ = down_ | pressed_;
    pressed_.reset();
}

void X11KeyState::SyncWithServer() {
    std::lock_guard lock(mutex_);
    if (display_ != nullptr) {
        XSync(display_, False);
    }
}

bool X11KeyState::IsDown(HotKey key) {
    std::lock_guard lock(mutex_);
    for (unsigned char code : keycodes_[static_cast<size_t>(key)]) {
        if (cycle_[code]) {
            return true;
        }
    }
    return false;
}

}  // namespace orbilux
