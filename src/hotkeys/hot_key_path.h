// SPDX-License-Identifier: GPL-3.0-or-later
// Which way the global hot keys reach the program, decided once at start, and the one log line
// that says so.
#pragma once

#include <string>

#include "log/log.h"

namespace orbilux {

enum class HotKeyPath {
    Portal,        // a Wayland session whose desktop portal offers GlobalShortcuts
    X11,           // an X session: XInput 2 raw key events
    XWaylandOnly,  // a Wayland session without the portal's shortcuts: X sees keys of X windows
                   // only
    None,          // no X display and no portal
};

[[nodiscard]] HotKeyPath ChooseHotKeyPath(bool wayland_session, bool portal_offers_shortcuts,
                                          bool x_available);

struct HotKeyPathNote {
    LogLevel level = LogLevel::Info;
    std::string text;
};

[[nodiscard]] HotKeyPathNote NoteFor(HotKeyPath path);

}  // namespace orbilux
