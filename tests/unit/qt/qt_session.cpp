// SPDX-License-Identifier: GPL-3.0-or-later
#include "qt_session.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orbilux {

bool QtTestSession::Start() {
    // A person looking at screenshots may ask for another screen (1280x800x24 with
    // QT_SCALE_FACTOR=2 is a 640-wide logical one).
    const char* screen = getenv("ORBILUX_TEST_SCREEN");
    if (!xvfb_.Start(screen != nullptr ? screen : "1024x768x24")) {
        return false;
    }
    setenv("DISPLAY", xvfb_.DisplayName().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // No session bus: Qt then uses the XEmbed tray protocol that trayer speaks.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    return StartTray();
}

bool QtTestSession::StartTray() {
    if (trayer_ > 0) {
        return true;
    }
    trayer_ = fork();
    if (trayer_ == 0) {
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        execlp("trayer", "trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
               "--height", "24", "--SetDockType", "true", static_cast<char*>(nullptr));
        _exit(127);
    }
    return trayer_ > 0;
}

void QtTestSession::StopTray() {
    if (trayer_ > 0) {
        kill(trayer_, SIGTERM);
        waitpid(trayer_, nullptr, 0);
        trayer_ = -1;
    }
}

QtTestSession::~QtTestSession() {
    StopTray();
}

}  // namespace orbilux
