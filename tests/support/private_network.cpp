#include "support/private_network.h"

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace orbilux::test {

int RunCommand(const std::vector<std::string>& argv, std::string* out) {
    char path[] = "/tmp/orbilux-cmd-XXXXXX";
    const int out_fd = mkstemp(path);
    if (out_fd < 0) {
        return -1;
    }
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out_fd, 1);
        dup2(out_fd, 2);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(out_fd);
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
        {"ip", "addr", "add", "192.0.2.1/24", "dev", "orbx0"},
        {"ip", "addr", "add", "192.0.2.2/24", "dev", "orbx1"},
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
