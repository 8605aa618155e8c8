// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/desktop/show_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace orbilux {

namespace {

constexpr size_t kMaxLine = 512;  // "show " and a token; longer is no request

// A socket's address; a path longer than an address holds (a deep runtime folder) is reached
// through its folder's descriptor, which `folder` keeps open until the bind or connect is done.
bool Address(const std::string& path, sockaddr_un& address, int& folder) {
    address = {};
    address.sun_family = AF_UNIX;
    folder = -1;
    std::string name = path;
    if (path.size() >= sizeof address.sun_path) {
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos || slash == 0) {
            return false;
        }
        folder = open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0) {
            return false;
        }
        name = "/proc/self/fd/" + std::to_string(folder) + path.substr(slash);
    }
    if (path.empty() || name.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    return true;
}

void CloseFolder(int folder) {
    if (folder >= 0) {
        close(folder);
    }
}

// Reads up to a newline or the end within `ms`; false on a timeout or an error.
bool ReadLine(int fd, std::string& line, int ms) {
    line.clear();
    char c = 0;
    while (line.size() < kMaxLine) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) {
            return false;
        }
        const ssize_t n = read(fd, &c, 1);
        if (n <= 0) {
            return !line.empty();
        }
        if (c == '\n') {
            return true;
        }
        line.push_back(c);
    }
    return false;
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

ShowChannel::ShowChannel(const std::string& path) {
    sockaddr_un address;
    int folder = -1;
    if (!Address(path, address, folder)) {
        CloseFolder(folder);
        return;
    }
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener_ >= 0) {
        unlink(path.c_str());
        if (bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener_, 4) != 0) {
            close(listener_);
            listener_ = -1;
        } else {
            path_ = path;
        }
    }
    CloseFolder(folder);
}

ShowChannel::~ShowChannel() {
    if (listener_ >= 0) {
        close(listener_);
        unlink(path_.c_str());
    }
}

std::optional<std::string> ShowChannel::Read() {
    if (listener_ < 0) {
        return std::nullopt;
    }
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::optional<std::string> token;
    std::string line;
    // The asking copy has written its line before it waits: a short bound keeps the event loop
    // from stalling on a client that never writes.
    if (ReadLine(fd, line, 200) && (line == "show" || line.rfind("show ", 0) == 0)) {
        token = line.size() > 5 ? line.substr(5) : std::string();
        (void)WriteAll(fd, "ok\n");
    }
    close(fd);
    return token;
}

bool AskToShow(const std::string& path, const std::string& token) {
    sockaddr_un address;
    int folder = -1;
    if (!Address(path, address, folder)) {
        CloseFolder(folder);
        return false;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        CloseFolder(folder);
        return false;
    }
    bool answered = false;
    std::string clean;
    for (char c : token) {
        if (c != '\n' && c != '\r') {
            clean.push_back(c);
        }
    }
    const bool connected =
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    CloseFolder(folder);
    if (connected && WriteAll(fd, (clean.empty() ? std::string("show") : "show " + clean) + "\n")) {
        std::string reply;
        answered = ReadLine(fd, reply, kShowAnswerMs) && reply == "ok";
    }
    close(fd);
    return answered;
}

std::string LaunchToken() {
    for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') {
            return value;
        }
    }
    return {};
}

}  // namespace orbilux
