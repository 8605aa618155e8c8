// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/private_network.h"

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "support/child_process.h"

namespace orbilux::test {

int RunCommand(const std::vector<std::string>& argv, std::string* out) {
    char path[] = "/tmp/orbilux-cmd-XXXXXX";
    const int made = mkstemp(path);
    if (made < 0) {
        return -1;
    }
    close(made);  // the child writes it by name
    const pid_t pid = SpawnChild(ChildSpec{.argv = argv, .log = path});
    int status = 0;
    const bool waited = pid > 0 && waitpid(pid, &status, 0) == pid;
    if (out != nullptr) {
        std::ifstream f(path);
        std::stringstream s;
        s << f.rdbuf();
        *out = s.str();
    }
    unlink(path);
    return waited && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool EnterPrivateNetwork(std::string* why) {
    if (unshare(CLONE_NEWNET) != 0) {
        *why = std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
        return false;
    }
    const std::vector<std::vector<std::string>> steps = {
        {"ip", "link", "set", "lo", "up"},
        {"ip", "link", "add", "orbx0", "type", "veth", "peer", "name", "orbx1"},
        {"ip", "addr", "add", "192.0.2.1/24", "brd", "+", "dev", "orbx0"},
        {"ip", "addr", "add", "192.0.2.2/24", "brd", "+", "dev", "orbx1"},
        {"ip", "link", "set", "orbx0", "up"},
        {"ip", "link", "set", "orbx1", "up"},
        // sACN multicast leaves by the peer end, where the system loops a copy back to the
        // members of the group on it (olad, a test listener).
        {"ip", "route", "add", "224.0.0.0/4", "dev", "orbx1"},
    };
    for (const auto& step : steps) {
        std::string out;
        if (RunCommand(step, &out) != 0) {
            *why = "ip " + step[1] + " " + step[2] + ": " + out;
            return false;
        }
    }
    return true;
}

}  // namespace orbilux::test
