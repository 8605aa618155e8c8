// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/desktop/wayland_session.h"

#include <X11/Xlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace orbilux {

namespace {

bool Set(const char* value) {
    return value != nullptr && value[0] != '\0';
}

std::string Shown(const char* value) {
    return Set(value) ? std::string(value) : std::string("unset");
}

bool XDisplayAnswers(const char* name) {
    if (!Set(name)) {
        return false;
    }
    Display* display = XOpenDisplay(name);
    if (display == nullptr) {
        return false;
    }
    XCloseDisplay(display);
    return true;
}

}  // namespace

bool IsWaylandSession(const char* wayland_display, const char* session_type) {
    return Set(wayland_display) || (Set(session_type) && std::strcmp(session_type, "wayland") == 0);
}

DisplayChoice ChooseDisplay(const DisplayEnvironment& env) {
    DisplayChoice choice;
    if (Set(env.qt_platform)) {
        return choice;  // the user's choice; the toolkit says what it makes of it
    }
    if (env.wayland_reachable) {
        choice.platform = env.x_reachable ? "wayland;xcb" : "wayland";
        return choice;
    }
    if (env.x_reachable) {
        choice.platform = "xcb";
        if (IsWaylandSession(env.wayland_display, env.session_type)) {
            choice.note = Set(env.wayland_display)
                              ? "Wayland session: the Wayland display " +
                                    Shown(env.wayland_display) +
                                    " does not answer; the window goes through XWayland"
                              : "Wayland session without WAYLAND_DISPLAY; the window goes through "
                                "XWayland";
        }
        return choice;
    }
    choice.no_display = true;
    choice.note =
        "no display to show the window on: neither the Wayland display (WAYLAND_DISPLAY " +
        Shown(env.wayland_display) + ") nor the X display (DISPLAY " + Shown(env.x_display) +
        ") answers";
    return choice;
}

bool WaylandDisplayAnswers(const char* name, const char* runtime_dir) {
    if (!Set(name)) {
        return false;
    }
    std::string path = name;
    if (path[0] != '/') {
        if (!Set(runtime_dir)) {
            return false;
        }
        path = std::string(runtime_dir) + "/" + path;
    }
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const bool answers =
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return answers;
}

bool PrepareDisplay(Log& log, std::string& error) {
    DisplayEnvironment env{.wayland_display = std::getenv("WAYLAND_DISPLAY"),
                           .x_display = std::getenv("DISPLAY"),
                           .qt_platform = std::getenv("QT_QPA_PLATFORM"),
                           .session_type = std::getenv("XDG_SESSION_TYPE")};
    if (!Set(env.qt_platform)) {
        env.wayland_reachable =
            WaylandDisplayAnswers(env.wayland_display, std::getenv("XDG_RUNTIME_DIR"));
        env.x_reachable = XDisplayAnswers(env.x_display);
    }
    const DisplayChoice choice = ChooseDisplay(env);
    if (!choice.platform.empty()) {
        setenv("QT_QPA_PLATFORM", choice.platform.c_str(), 1);
    }
    if (choice.no_display) {
        error = choice.note;
        return false;
    }
    if (!choice.note.empty()) {
        log.Warn(choice.note);
    }
    return true;
}

}  // namespace orbilux
