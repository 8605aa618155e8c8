// SPDX-License-Identifier: GPL-3.0-or-later
#include "hotkeys/hot_key_path.h"

namespace orbilux {

HotKeyPath ChooseHotKeyPath(bool wayland_session, bool portal_offers_shortcuts, bool x_available) {
    if (wayland_session && portal_offers_shortcuts) {
        return HotKeyPath::Portal;
    }
    if (!x_available) {
        return HotKeyPath::None;
    }
    return wayland_session ? HotKeyPath::XWaylandOnly : HotKeyPath::X11;
}

HotKeyPathNote NoteFor(HotKeyPath path) {
    switch (path) {
        case HotKeyPath::Portal:
            return {LogLevel::Info,
                    "hot keys: Shift+Alt+F6..F8 asked of the desktop portal's global shortcuts "
                    "(the desktop's shortcut settings may change them)"};
        case HotKeyPath::X11:
            return {LogLevel::Info, "hot keys: Shift+Alt+F6..F8 through X (XInput 2)"};
        case HotKeyPath::XWaylandOnly:
            return {LogLevel::Warn,
                    "hot keys: the desktop portal offers no global shortcuts; Shift+Alt+F6..F8 "
                    "go through X and work only while an X window has the focus"};
        case HotKeyPath::None:
            break;
    }
    return {LogLevel::Warn, "hot keys: no X display, Shift+Alt+F6..F8 do nothing"};
}

}  // namespace orbilux
