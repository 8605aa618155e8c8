// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a check in a child process without the caller's privileges: as root, under the user
// "nobody" (uid and gid 65534), for whom a folder made read-only really cannot be written;
// otherwise as the same user. The child's result is its exit status.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace orbilux::test_support {

inline constexpr unsigned kNobody = 65534;

// True when `check` ran and returned true.
inline bool RunUnprivileged(const std::function<bool()>& check) {
    const pid_t pid = fork();
    if (pid < 0) {
        return false;
    }
    if (pid == 0) {
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
            _exit(2);
        }
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) {
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace orbilux::test_support
