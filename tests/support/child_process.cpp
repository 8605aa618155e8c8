// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace orbilux::test {

namespace {

std::vector<char*> Pointers(const std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (const std::string& s : strings) {
        out.push_back(const_cast<char*>(s.c_str()));
    }
    out.push_back(nullptr);
    return out;
}

}  // namespace

pid_t SpawnChild(const ChildSpec& spec) {
    if (spec.argv.empty()) {
        return -1;
    }
    // Everything the child needs is made before fork: after it only async-signal-safe calls.
    const std::vector<char*> argv = Pointers(spec.argv);
    const std::vector<char*> envp = Pointers(spec.env);
    const int log =
        spec.log.empty()
            ? open("/dev/null", O_WRONLY | O_CLOEXEC)
            : open(spec.log.c_str(),
                   O_WRONLY | O_CREAT | O_CLOEXEC | (spec.truncate_log ? O_TRUNC : O_APPEND), 0666);
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const char* program = spec.program.empty() ? argv[0] : spec.program.c_str();
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlive a crashed test
        if (getppid() != parent) {
            _exit(127);  // the test ended before the signal was set
        }
        if (null >= 0) {
            dup2(null, STDIN_FILENO);
        }
        if (log >= 0) {
            dup2(log, STDOUT_FILENO);
            dup2(log, STDERR_FILENO);
        }
        if (spec.keep_fd >= 0) {
            fcntl(spec.keep_fd, F_SETFD, 0);
        }
        if (spec.env.empty()) {
            execvp(program, argv.data());
        } else {
            execvpe(program, argv.data(), envp.data());
        }
        _exit(127);
    }
    if (log >= 0) {
        close(log);
    }
    if (null >= 0) {
        close(null);
    }
    return pid;
}

void EndChild(pid_t& pid, int signal, std::chrono::milliseconds grace) {
    if (pid <= 0) {
        return;
    }
    kill(pid, signal);
    const auto deadline = std::chrono::steady_clock::now() + grace;
    while (!ChildEnded(pid)) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool ChildEnded(pid_t& pid) {
    if (pid <= 0) {
        return true;
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid) {
        return false;
    }
    pid = -1;
    return true;
}

}  // namespace orbilux::test
