#include "platform/linux/x11_key_state.h"

#include <X11/Xlib.h>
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

bool X11KeyState::IsDown(HotKey key) {
    std::lock_guard lock(mutex_);
    if (display_ == nullptr) {
        return false;
    }
    char keys[32] = {};
    XQueryKeymap(display_, keys);
    for (unsigned char code : keycodes_[static_cast<size_t>(key)]) {
        if ((static_cast<unsigned char>(keys[code / 8]) >> (code % 8)) & 1u) {
            return true;
        }
    }
    return false;
}

}  // namespace orbilux
