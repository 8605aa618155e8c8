// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/desktop/wayland_session.h"

#include <cstdlib>
#include <cstring>

namespace orbilux {

namespace {

bool Set(const char* value) {
    return value != nullptr && value[0] != '\0';
}

}  // namespace

bool IsWaylandSession(const char* wayland_display, const char* session_type) {
    return Set(wayland_display) || (Set(session_type) && std::strcmp(session_type, "wayland") == 0);
}

DisplayChoice ChooseDisplay(const char* wayland_display, const char* x_display,
                            const char* qt_platform, const char* session_type) {
    DisplayChoice choice;
    if (!IsWaylandSession(wayland_display, session_type)) {
        return choice;
    }
    if (!Set(x_display)) {
        // The hot keys' own line says which way they take.
        choice.note = "Wayland session without XWayland (no DISPLAY)";
        return choice;
    }
    choice.use_xcb = !Set(qt_platform);
    choice.note = "Wayland session: running through XWayland";
    return choice;
}

void PrepareDisplay(Log& log) {
    const DisplayChoice choice =
        ChooseDisplay(std::getenv("WAYLAND_DISPLAY"), std::getenv("DISPLAY"),
                      std::getenv("QT_QPA_PLATFORM"), std::getenv("XDG_SESSION_TYPE"));
    if (choice.use_xcb) {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    if (!choice.note.empty()) {
        log.Warn(choice.note);
    }
}

}  // namespace orbilux
