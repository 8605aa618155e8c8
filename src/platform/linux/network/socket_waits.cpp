// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/network/socket_waits.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace orbilux::socket_waits {

// Turns one deadline into poll timeouts, worked out anew after each signal so that interruptions
// do not lengthen the wait. A passed deadline gives 0, since a negative timeout would make poll
// wait without end.
int MsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<int64_t>(0, left.count()));
}

bool WaitFor(int fd, short events, Clock::time_point deadline) {
    pollfd p{fd, events, 0};
    for (;;) {
        const int n = poll(&p, 1, MsLeft(deadline));
        // POLLERR and POLLHUP also end the wait as true, unasked for; the caller's next socket
        // call gets the error.
        if (n > 0) {
            return true;
        }
        if (n == 0 || errno != EINTR) {
            return false;
        }
    }
}

Fd::~Fd() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

}  // namespace orbilux::socket_waits
