// SPDX-License-Identifier: GPL-3.0-or-later
// A second start asks the running copy to show its window: a Unix socket beside the session lock
// (the lock's folder is the user's own, so nobody else can reach it), on which the running copy
// listens and a second start writes one line, "show" and the activation token its launcher gave
// (XDG_ACTIVATION_TOKEN or DESKTOP_STARTUP_ID, so that a compositor lets the window take the
// focus), then waits for "ok". A copy of another user, or one on another working folder, never
// reaches this one's socket and ends as before.
//
// Threads: the user-interface thread only; Read is called when the event loop sees the listening
// descriptor readable.
#pragma once

#include <optional>
#include <string>

namespace orbilux {

// How long a second start waits for the running copy's answer, in milliseconds (0..): long
// enough for a busy event loop, short enough for a launcher.
inline constexpr int kShowAnswerMs = 2000;

class ShowChannel {
  public:
    // Listens at `path`, replacing a socket a crashed copy left (the caller holds the lock, so
    // no live copy listens there). Nothing listens when the path is empty or too long.
    explicit ShowChannel(const std::string& path);
    ~ShowChannel();
    ShowChannel(const ShowChannel&) = delete;
    ShowChannel& operator=(const ShowChannel&) = delete;

    // The descriptor to watch; -1 when nothing listens.
    int Descriptor() const { return listener_; }
    // One waiting request: its activation token (maybe empty), answered "ok"; nothing when no
    // request is waiting or it is not one.
    std::optional<std::string> Read();

  private:
    std::string path_;
    int listener_ = -1;
};

// A second start: asks the copy listening at `path` to show its window, with `token`. True when
// it answered in time.
[[nodiscard]] bool AskToShow(const std::string& path, const std::string& token);

// The activation token this process was started with (XDG_ACTIVATION_TOKEN, else
// DESKTOP_STARTUP_ID); empty without one.
std::string LaunchToken();

}  // namespace orbilux
