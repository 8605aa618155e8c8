// SPDX-License-Identifier: GPL-3.0-or-later
// The device questions' HTTP client: one GET over HTTP/1.0, the whole exchange within its timeout.
#include "platform/linux/network/posix_network.h"

#include "platform/linux/network/descriptor_reserve.h"
#include "platform/linux/network/socket_waits.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace orbilux {

using socket_waits::Clock;
using socket_waits::Fd;
using socket_waits::WaitFor;

// Fetches one page in blocking style on a non-blocking socket: it looks the host up, connects,
// sends the request, reads until the peer closes, then checks the status and cuts out the body.
// One deadline, set before the lookup, bounds each wait on the socket, so time spent on names
// leaves less for the exchange. Each failure returns early with its reason in detail; answered is
// set only at the end, and Fd closes the socket on the returns after it takes over.
Reply PosixNetwork::HttpGet(const std::string& host, uint16_t port, const std::string& path,
                            std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    Reply reply;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (rc != 0) {
        reply.detail = gai_strerror(rc);
        return reply;
    }
    const int raw = socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (raw >= 0 && LeavesTooFewDescriptors(raw)) {
        close(raw);
        freeaddrinfo(found);
        reply.detail = std::strerror(EMFILE);
        return reply;
    }
    const bool started =
        raw >= 0 && (connect(raw, found->ai_addr, found->ai_addrlen) == 0 || errno == EINPROGRESS);
    freeaddrinfo(found);
    Fd fd(raw);
    if (!started) {
        reply.detail = std::strerror(errno);
        return reply;
    }
    int error = 0;
    socklen_t length = sizeof error;
    // A non-blocking connect ends by making the socket writable, whether it worked or not;
    // SO_ERROR tells which. On a timeout error is still 0, which selects the "no answer in time"
    // text.
    if (!WaitFor(fd.get(), POLLOUT, deadline) ||
        getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
        reply.detail = error != 0 ? std::strerror(error) : "no answer in time";
        return reply;
    }
    const std::string request =
        "GET " + path + " HTTP/1.0\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
    size_t sent = 0;
    while (sent < request.size()) {
        const ssize_t n =
            send(fd.get(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            reply.detail = std::strerror(errno);
            return reply;
        }
        // A full send buffer gives EAGAIN, so wait for room; sent stays as it was and the same
        // bytes are tried again.
        if (n < 0 && !WaitFor(fd.get(), POLLOUT, deadline)) {
            reply.detail = "no answer in time";
            return reply;
        }
        sent += n > 0 ? static_cast<size_t>(n) : 0;
    }
    std::string got;
    char buffer[4096];
    for (;;) {
        if (!WaitFor(fd.get(), POLLIN, deadline)) {
            reply.detail = "no answer in time";
            return reply;
        }
        const ssize_t n = recv(fd.get(), buffer, sizeof buffer, 0);
        // The peer's close marks the end of the reply, so no Content-Length is read.
        if (n == 0) {
            break;
        }
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                continue;
            }
            reply.detail = std::strerror(errno);
            return reply;
        }
        got.append(buffer, static_cast<size_t>(n));
        // The extra 4096 bytes leave room for the headers; the check also stops a peer that never
        // ends its reply from filling memory.
        if (got.size() > kMaxReplyBytes + 4096) {
            reply.detail = "reply too long";
            return reply;
        }
    }
    const size_t head_end = got.find("\r\n\r\n");
    const size_t space = got.find(' ');
    // In "HTTP/1.0 200 OK" the first space is at 8, so characters 9 to 11 are compared.
    if (head_end == std::string::npos || space == std::string::npos ||
        got.compare(space + 1, 3, "200") != 0) {
        reply.detail = "not an HTTP 200 reply";
        return reply;
    }
    reply.body = got.substr(head_end + 4, kMaxReplyBytes);
    reply.answered = true;
    return reply;
}

}  // namespace orbilux
