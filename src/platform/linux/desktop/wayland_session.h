// SPDX-License-Identifier: GPL-3.0-or-later
// A Wayland desktop: the program runs through XWayland, since the hot keys are read through X;
// they reach other programs only as far as XWayland lets them, which the log says once. The
// keyboard lamps never go through X there: they are driven through the kernel's LED class.
#pragma once

#include <string>

#include "log/log.h"

namespace orbilux {

struct DisplayChoice {
    bool use_xcb = false;  // set QT_QPA_PLATFORM=xcb before the toolkit starts
    std::string note;      // the one log line; empty outside a Wayland session
};

// A Wayland session, told by WAYLAND_DISPLAY set or XDG_SESSION_TYPE=wayland (null when unset).
[[nodiscard]] bool IsWaylandSession(const char* wayland_display, const char* session_type);

// From the environment's WAYLAND_DISPLAY, DISPLAY, QT_QPA_PLATFORM and XDG_SESSION_TYPE (null
// when unset). A platform the user chose is kept; without an X display nothing is forced.
DisplayChoice ChooseDisplay(const char* wayland_display, const char* x_display,
                            const char* qt_platform, const char* session_type);

// Applies ChooseDisplay to this process's environment and logs its note (a warning). Called
// before the toolkit is made.
void PrepareDisplay(Log& log);

}  // namespace orbilux
