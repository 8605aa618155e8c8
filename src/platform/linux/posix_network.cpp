// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/posix_network.h"

#include "platform/linux/descriptor_reserve.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/errqueue.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace orbilux {
namespace {

bool IsNoRoute(int e) {
    return e == EHOSTUNREACH || e == ENETUNREACH || e == ENETDOWN || e == EHOSTDOWN;
}

// The name of the interface that holds the socket's own address; empty when none does.
std::string InterfaceOf(int fd) {
    sockaddr_storage own{};
    socklen_t size = sizeof own;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&own), &size) != 0) {
        return {};
    }
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return {};
    }
    std::string name;
    for (ifaddrs* i = list; i != nullptr && name.empty(); i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != own.ss_family) {
            continue;
        }
        if (own.ss_family == AF_INET) {
            const auto* a = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
            const auto* b = reinterpret_cast<const sockaddr_in*>(&own);
            if (a->sin_addr.s_addr == b->sin_addr.s_addr) {
                name = i->ifa_name;
            }
        } else if (own.ss_family == AF_INET6) {
            const auto* a = reinterpret_cast<const sockaddr_in6*>(i->ifa_addr);
            const auto* b = reinterpret_cast<const sockaddr_in6*>(&own);
            if (std::memcmp(&a->sin6_addr, &b->sin6_addr, sizeof a->sin6_addr) == 0) {
                name = i->ifa_name;
            }
        }
    }
    freeifaddrs(list);
    return name;
}

// Multicast leaves by `wanted`: an interface name or one of its IPv4 addresses. An error text, or
// empty when done.
std::string ChooseInterface(int fd, const std::string& wanted) {
    ip_mreqn m{};
    if (inet_pton(AF_INET, wanted.c_str(), &m.imr_address) != 1) {
        m.imr_ifindex = static_cast<int>(if_nametoindex(wanted.c_str()));
        if (m.imr_ifindex == 0) {
            return "no interface " + wanted;
        }
    }
    if (setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &m, sizeof m) != 0) {
        return wanted + ": " + std::strerror(errno);
    }
    return {};
}

// Errors that a connected socket keeps from an earlier datagram and hands back on the next send.
bool IsFromEarlier(int e) {
    return e == ECONNREFUSED || e == EHOSTUNREACH || e == EHOSTDOWN;
}

class UdpSocket final : public DatagramSocket {
  public:
    UdpSocket(int fd, std::string leaves_by) : fd_(fd), leaves_by_(std::move(leaves_by)) {}
    ~UdpSocket() override { close(fd_); }
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    SendResult Send(std::span<const uint8_t> datagram) override {
        int earlier = DrainErrors();
        if (!IsFromEarlier(earlier)) {
            earlier = 0;
        }
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (send(fd_, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) {
                if (earlier == ECONNREFUSED) {
                    return SendResult::Refused;
                }
                return earlier != 0 ? SendResult::HostDown : SendResult::Sent;
            }
            const int e = errno;
            if (e == EAGAIN || e == EWOULDBLOCK || e == ENOBUFS) {
                return SendResult::Dropped;
            }
            if (e == EACCES) {
                return SendResult::Broadcast;
            }
            // An error of an earlier datagram is reported once, here; this one is sent again.
            if (attempt == 0 && IsFromEarlier(e)) {
                earlier = e;
                continue;
            }
            if (IsNoRoute(e)) {
                return earlier != 0 ? SendResult::HostDown : SendResult::NoRoute;
            }
            return e == ECONNREFUSED ? SendResult::Refused : SendResult::Failed;
        }
        return SendResult::Dropped;
    }

    std::string LeavesBy() const override { return leaves_by_; }

  private:
    // The errors that IP_RECVERR queued for earlier datagrams, read so that the queue never
    // fills; the last one's errno, or 0. Reading it clears the error a send would give.
    int DrainErrors() {
        int last = 0;
        char data[64];
        alignas(cmsghdr) char control[512];
        for (int i = 0; i < 64; ++i) {
            iovec v{data, sizeof data};
            msghdr m{};
            m.msg_iov = &v;
            m.msg_iovlen = 1;
            m.msg_control = control;
            m.msg_controllen = sizeof control;
            if (recvmsg(fd_, &m, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) {
                break;
            }
            for (cmsghdr* c = CMSG_FIRSTHDR(&m); c != nullptr; c = CMSG_NXTHDR(&m, c)) {
                if ((c->cmsg_level == SOL_IP && c->cmsg_type == IP_RECVERR) ||
                    (c->cmsg_level == SOL_IPV6 && c->cmsg_type == IPV6_RECVERR)) {
                    sock_extended_err e{};
                    std::memcpy(&e, CMSG_DATA(c), sizeof e);
                    last = static_cast<int>(e.ee_errno);
                }
            }
        }
        return last;
    }

    const int fd_;
    const std::string leaves_by_;
};

}  // namespace

OpenResult PosixNetwork::Open(const Destination& to) {
    const bool multicast = to.multicast;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_ADDRCONFIG;
    if (multicast) {
        hints.ai_family = AF_INET;
        hints.ai_flags = AI_NUMERICHOST;
    }
    addrinfo* found = nullptr;
    const std::string service = std::to_string(to.port);
    const int rc = getaddrinfo(to.host.c_str(), service.c_str(), &hints, &found);
    if (rc != 0) {
        OpenResult r;
        r.error = (rc == EAI_SYSTEM) ? OpenError::Failed : OpenError::HostNotFound;
        r.detail = rc == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(rc);
        return r;
    }
    OpenResult r;
    r.error = OpenError::Failed;
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        const int fd = socket(a->ai_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            r.detail = std::strerror(errno);
            continue;
        }
        if (LeavesTooFewDescriptors(fd)) {
            close(fd);
            r.detail = std::strerror(EMFILE);
            break;
        }
        // Without it a connected socket hears of a missing neighbour only on a later send that
        // is refused at once; with it every host-unreachable and port-unreachable comes back.
        const int one = 1;
        if (a->ai_family == AF_INET) {
            (void)setsockopt(fd, IPPROTO_IP, IP_RECVERR, &one, sizeof one);
        } else if (a->ai_family == AF_INET6) {
            (void)setsockopt(fd, IPPROTO_IPV6, IPV6_RECVERR, &one, sizeof one);
        }
        if (multicast) {
            unsigned char ttl = static_cast<unsigned char>(std::clamp(to.multicast_ttl, 1, 255));
            (void)setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
            if (!to.interface_name.empty()) {
                if (std::string e = ChooseInterface(fd, to.interface_name); !e.empty()) {
                    close(fd);
                    freeaddrinfo(found);
                    r.error = OpenError::Failed;
                    r.detail = std::move(e);
                    return r;
                }
            }
        }
        if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            freeaddrinfo(found);
            return {std::make_unique<UdpSocket>(fd, InterfaceOf(fd)), OpenError::None, {}};
        }
        const int e = errno;
        close(fd);
        r.error = e == EACCES    ? OpenError::Broadcast
                  : IsNoRoute(e) ? OpenError::NoRoute
                                 : OpenError::Failed;
        r.detail = std::strerror(e);
    }
    freeaddrinfo(found);
    return r;
}

namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<int64_t>(0, left.count()));
}

// Waits for `events` on `fd` until `deadline`; false on timeout or error.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
    pollfd p{fd, events, 0};
    for (;;) {
        const int n = poll(&p, 1, MsLeft(deadline));
        if (n > 0) {
            return true;
        }
        if (n == 0 || errno != EINTR) {
            return false;
        }
    }
}

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

  private:
    const int fd_;
};

std::string AddressText(const in_addr& a) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

bool ParseIpv4(const std::string& text, in_addr& out) {
    return inet_pton(AF_INET, text.c_str(), &out) == 1;
}

// `share`: beside another program that holds the port on every address (olad does), which is
// harmless for a broadcast address (every socket gets a broadcast) but would take a unicast
// address's datagrams away from it.
int BoundUdp(const in_addr& address, uint16_t port, bool share) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    if (LeavesTooFewDescriptors(fd)) {  // a question is not worth the window system's reserve
        close(fd);
        errno = EMFILE;
        return -1;
    }
    if (share) {
        const int one = 1;
        (void)setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr = address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The local address the route to `to` leaves from, found by connecting a UDP socket (which
// sends nothing).
bool SourceFor(const in_addr& to, in_addr& source) {
    Fd fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(9);
    a.sin_addr = to;
    if (fd.get() < 0 || connect(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        return false;
    }
    sockaddr_in mine{};
    socklen_t length = sizeof mine;
    if (getsockname(fd.get(), reinterpret_cast<sockaddr*>(&mine), &length) != 0) {
        return false;
    }
    source = mine.sin_addr;
    return true;
}

}  // namespace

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
        if (got.size() > kMaxReplyBytes + 4096) {
            reply.detail = "reply too long";
            return reply;
        }
    }
    const size_t head_end = got.find("\r\n\r\n");
    const size_t space = got.find(' ');
    if (head_end == std::string::npos || space == std::string::npos ||
        got.compare(space + 1, 3, "200") != 0) {
        reply.detail = "not an HTTP 200 reply";
        return reply;
    }
    reply.body = got.substr(head_end + 4, kMaxReplyBytes);
    reply.answered = true;
    return reply;
}

std::vector<Received> PosixNetwork::PollUnicast(const Poll& poll) {
    return DoPoll(poll, false);
}

std::vector<Received> PosixNetwork::PollBroadcast(const Poll& poll) {
    return DoPoll(poll, true);
}

std::vector<Received> PosixNetwork::DoPoll(const Poll& request, bool broadcast) {
    const auto deadline = Clock::now() + request.wait;
    std::vector<Received> got;
    in_addr to{};
    in_addr local{};
    if (!ParseIpv4(request.to, to)) {
        return got;
    }
    if (request.local.empty() ? !SourceFor(to, local) : !ParseIpv4(request.local, local)) {
        return got;
    }
    // The broadcast address of the interface that holds `local`.
    in_addr local_broadcast{};
    for (const BroadcastInterface& i : BroadcastInterfaces()) {
        in_addr a{};
        if (ParseIpv4(i.address, a) && a.s_addr == local.s_addr) {
            (void)ParseIpv4(i.broadcast, local_broadcast);
        }
    }
    const bool to_self = local.s_addr == to.s_addr;
    // The reply port on `local`, unless this machine is the target or another program here holds
    // the port: then the poll goes from a free port and only the replies to the broadcast address
    // (older nodes send theirs there) are heard.
    int bound = to_self ? -1 : BoundUdp(local, request.reply_port, false);
    if (bound < 0) {
        bound = BoundUdp(in_addr{htonl(INADDR_ANY)}, 0, false);
    }
    Fd sender(bound);
    if (sender.get() < 0) {
        return got;
    }
    std::vector<int> fds{sender.get()};
    std::unique_ptr<Fd> old_style;
    if (local_broadcast.s_addr != 0) {
        old_style = std::make_unique<Fd>(BoundUdp(local_broadcast, request.reply_port, true));
        if (old_style->get() >= 0) {
            fds.push_back(old_style->get());
        }
    }
    if (broadcast) {
        const int one = 1;
        (void)setsockopt(sender.get(), SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(request.port);
    a.sin_addr = to;
    // Without SO_BROADCAST the system refuses a broadcast address here (EACCES).
    if (sendto(sender.get(), request.datagram.data(), request.datagram.size(),
               MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0) {
        return got;
    }
    std::vector<pollfd> waits;
    for (int fd : fds) {
        waits.push_back({fd, POLLIN, 0});
    }
    size_t kept_bytes = 0;
    while (kept_bytes < kMaxPollBytes) {
        const int n = ::poll(waits.data(), waits.size(), MsLeft(deadline));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        for (pollfd& w : waits) {
            if ((w.revents & POLLIN) == 0) {
                continue;
            }
            std::vector<uint8_t> bytes(2048);
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t r = recvfrom(w.fd, bytes.data(), bytes.size(), 0,
                                       reinterpret_cast<sockaddr*>(&from), &length);
            if (r < 0) {
                continue;
            }
            bytes.resize(static_cast<size_t>(r));
            Received received{AddressText(from.sin_addr), std::move(bytes)};
            if (request.keep && !request.keep(received)) {
                continue;
            }
            kept_bytes += received.bytes.size();
            got.push_back(std::move(received));
        }
        if (request.enough && std::any_of(got.begin(), got.end(), request.enough)) {
            break;
        }
    }
    return got;
}

std::string PosixNetwork::Ipv4Address(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) {
        return {};
    }
    const std::string text =
        AddressText(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr);
    freeaddrinfo(found);
    return text;
}

std::vector<BroadcastInterface> PosixNetwork::BroadcastInterfaces() {
    std::vector<BroadcastInterface> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return out;
    }
    for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET ||
            (i->ifa_flags & IFF_BROADCAST) == 0 || (i->ifa_flags & IFF_UP) == 0 ||
            i->ifa_broadaddr == nullptr) {
            continue;
        }
        const auto* address = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        const auto* broadcast = reinterpret_cast<const sockaddr_in*>(i->ifa_broadaddr);
        if (broadcast->sin_addr.s_addr == 0) {
            continue;
        }
        out.push_back(
            {i->ifa_name, AddressText(address->sin_addr), AddressText(broadcast->sin_addr)});
    }
    freeifaddrs(list);
    return out;
}

}  // namespace orbilux
