// SPDX-License-Identifier: GPL-3.0-or-later
// The X session of the Qt tests: a private Xvfb server with the trayer tray host, started
// before the QApplication and stopped after it.
#pragma once

#include <sys/types.h>

#include <string>

#include "support/xvfb_server.h"

namespace orbilux {

class QtTestSession {
  public:
    ~QtTestSession();
    // Starts Xvfb and trayer and points DISPLAY and QT_QPA_PLATFORM (xcb) at them.
    [[nodiscard]] bool Start();
    // The tray host goes away (its panel and selection with it) and comes back.
    void StopTray();
    [[nodiscard]] bool StartTray();
    const XvfbServer& Server() const { return xvfb_; }

  private:
    XvfbServer xvfb_;
    pid_t trayer_ = -1;
};

}  // namespace orbilux
