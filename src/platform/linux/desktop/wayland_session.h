// SPDX-License-Identifier: GPL-3.0-or-later
// Which display the toolkit takes. In a Wayland session the program is a native Wayland client
// (sharp at every scale), with XWayland only where the Wayland display cannot be reached; the
// hot keys still go through X there when the desktop portal offers no shortcuts, and reach other
// programs only as far as XWayland lets them, which the log says once. The keyboard lamps never
// go through X there: they are driven through the kernel's LED class.
#pragma once

#include <string>

#include "log/log.h"

namespace orbilux {

// The environment's WAYLAND_DISPLAY, DISPLAY, QT_QPA_PLATFORM and XDG_SESSION_TYPE (null when
// unset), and whether each display answers a connection.
struct DisplayEnvironment {
    const char* wayland_display = nullptr;
    const char* x_display = nullptr;
    const char* qt_platform = nullptr;
    const char* session_type = nullptr;
    bool wayland_reachable = false;
    bool x_reachable = false;
};

struct DisplayChoice {
    std::string platform;     // QT_QPA_PLATFORM to set before the toolkit starts; empty: as it is
    bool no_display = false;  // neither display answers: nothing can be shown
    std::string note;         // the one log line before the toolkit starts; may be empty
};

// A Wayland session, told by WAYLAND_DISPLAY set or XDG_SESSION_TYPE=wayland (null when unset).
[[nodiscard]] bool IsWaylandSession(const char* wayland_display, const char* session_type);

// A platform the user chose is kept as it is. Otherwise Wayland where its display answers (X
// after it, should the toolkit lack its Wayland plugin), else X where it answers.
[[nodiscard]] DisplayChoice ChooseDisplay(const DisplayEnvironment& env);

// Does the Wayland compositor's socket take a connection: `name` is a path, or a name in
// `runtime_dir`.
[[nodiscard]] bool WaylandDisplayAnswers(const char* name, const char* runtime_dir);

// Applies ChooseDisplay to this process's environment and logs its note. Called before the
// toolkit is made; false, with the line that says so in `error`, when there is no display to show
// anything on (the program then ends with exit code 1 instead of the toolkit's abort).
[[nodiscard]] bool PrepareDisplay(Log& log, std::string& error);

}  // namespace orbilux
