// SPDX-License-Identifier: GPL-3.0-or-later
// A private Xvfb X server for tests: started on a free display number, stopped (and waited for)
// by the destructor. Reusable by unit and end-to-end tests.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

namespace orbilux {

class XvfbServer {
  public:
    XvfbServer() = default;
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // Starts `Xvfb -displayfd <fd> -nolisten tcp -screen 0 <screen>`: the server picks a free
    // display number and reports it once it accepts connections; then waits for its socket
    // /tmp/.X11-unix/X<n>. False when Xvfb is missing or not ready within the timeout.
    // Start it before entering a network namespace of the test's own: inside one the server
    // cannot see the other servers' abstract sockets and picks a number already in use.
    [[nodiscard]] bool Start(const std::string& screen = "1024x768x24",
                             std::chrono::milliseconds timeout = std::chrono::seconds(15));
    void Stop();

    bool Running() const { return pid_ > 0; }
    int DisplayNumber() const { return display_; }
    std::string DisplayName() const { return ":" + std::to_string(display_); }  // ":<n>"

    // Runs a shell command with DISPLAY set to this server; its exit status (-1 on failure).
    int Run(const std::string& command) const;

  private:
    pid_t pid_ = -1;
    int display_ = -1;
};

}  // namespace orbilux
