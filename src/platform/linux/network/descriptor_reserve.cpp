// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/network/descriptor_reserve.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace orbilux {

// Judges how many descriptors are in use from a descriptor's number, a given one or a probe's,
// against the soft limit: at a limit of 1024, 959 passes and 960 does not.
bool LeavesTooFewDescriptors(int fd) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return false;
    }
    return static_cast<rlim_t>(fd) + kDescriptorReserve >= limit.rlim_cur;
}

bool TooFewDescriptorsFor(int extra) {
    const int probe = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (probe < 0) {
        return true;
    }
    close(probe);
    // Closing the probe frees its number for the first extra one, so probe 10 with 4 extra ends at
    // 13.
    return LeavesTooFewDescriptors(probe + extra - 1);
}

}  // namespace orbilux
