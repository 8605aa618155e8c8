// SPDX-License-Identifier: GPL-3.0-or-later
// What the device questions share: a descriptor closed with its owner, and a wait bounded by one
// deadline for the whole question.
#pragma once

#include <chrono>

namespace orbilux::socket_waits {

using Clock = std::chrono::steady_clock;

// Milliseconds from now to `deadline`, at least 0.
int MsLeft(Clock::time_point deadline);

// Waits for `events` on `fd` until `deadline`; false on timeout or error.
bool WaitFor(int fd, short events, Clock::time_point deadline);

// A descriptor closed when its owner goes; -1 for none.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd();
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

  private:
    const int fd_;
};

}  // namespace orbilux::socket_waits
