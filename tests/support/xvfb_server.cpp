// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "support/child_process.h"

namespace orbilux {

namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

XvfbServer::~XvfbServer() {
    Stop();
}

bool XvfbServer::Start(const std::string& screen, std::chrono::milliseconds timeout) {
    Stop();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    // -noreset: a server resets when its last client leaves and refuses connections meanwhile,
    // which a test's short-lived clients (xdotool, probes) would run into. Its chatter is dropped.
    const pid_t pid =
        SpawnChild(test::ChildSpec{.argv = {"Xvfb", "-displayfd", std::to_string(fds[1]),
                                            "-noreset", "-nolisten", "tcp", "-screen", "0", screen},
                                   .keep_fd = fds[1]});
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return false;
    }
    pid_ = pid;
    const auto deadline = Clock::now() + timeout;

    std::string text;
    char c = 0;
    while (text.find('\n') == std::string::npos) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, MillisecondsLeft(deadline)) <= 0 || read(fds[0], &c, 1) != 1) {
            break;  // timeout, or the server died before reporting
        }
        text.push_back(c);
    }
    close(fds[0]);
    if (text.empty() || text.back() != '\n') {
        Stop();
        return false;
    }
    display_ = std::atoi(text.c_str());

    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(display_);
    struct stat st {};
    while (stat(socket.c_str(), &st) != 0) {
        if (MillisecondsLeft(deadline) == 0) {
            Stop();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void XvfbServer::Stop() {
    test::EndChild(pid_, SIGTERM);
    display_ = -1;
}

int XvfbServer::Run(const std::string& command) const {
    if (!Running()) {
        return -1;
    }
    const std::string line = "DISPLAY=" + DisplayName() + " " + command;
    const int status = std::system(line.c_str());
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace orbilux
