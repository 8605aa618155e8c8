// SPDX-License-Identifier: GPL-3.0-or-later
// The outputs' sockets: one connected, non-blocking UDP socket per destination.
#include "platform/linux/network/posix_network.h"

#include "platform/linux/network/descriptor_reserve.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/errqueue.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace orbilux {
namespace {

// Opens a UDP socket to a destination by trying its resolved addresses in turn until one connects,
// then hands it to an object that sends on it and closes it. Errors that come back from the
// network arrive after the send that caused them, so they queue on the socket, and the next send
// reads them first and reports them in its own result. Opening follows a fixed order: error
// reporting and multicast options, then connect, then the lookup of the interface by the local
// address that connect chose.
bool IsNoRoute(int e) {
    return e == EHOSTUNREACH || e == ENETUNREACH || e == ENETDOWN || e == EHOSTDOWN;
}

// The name of the interface that holds the socket's own address; empty when none does.
std::string InterfaceOf(int fd) {
    sockaddr_storage own{};
    socklen_t size = sizeof own;
    // Needs a connected socket: connect fixes the source address, and before it the address is the
    // wildcard, which tells nothing about the interface.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&own), &size) != 0) {
        return {};
    }
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return {};
    }
    std::string name;
    for (ifaddrs* i = list; i != nullptr && name.empty(); i = i->ifa_next) {
        // An interface without an address is listed with a null ifa_addr, and the casts below hold
        // only when both families agree.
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

// Owns the descriptor from construction and closes it once; copying is deleted because a second
// owner would close the same number again, perhaps after it was given to another file.
class UdpSocket final : public DatagramSocket {
  public:
    UdpSocket(int fd, std::string leaves_by) : fd_(fd), leaves_by_(std::move(leaves_by)) {}
    ~UdpSocket() override { close(fd_); }
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    SendResult Send(std::span<const uint8_t> datagram) override {
        // Drained before sending, so an error found here belongs to an earlier datagram. Errors
        // outside IsFromEarlier are forgotten, and do not colour this send's result.
        int earlier = DrainErrors();
        if (!IsFromEarlier(earlier)) {
            earlier = 0;
        }
        // Two attempts are enough: the first may only collect a pending error, and the second
        // returns whatever it gets.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (send(fd_, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) {
                // The result can speak of an earlier datagram although this one went out: a queued
                // EHOSTUNREACH followed by a successful send gives HostDown, a queued ECONNREFUSED
                // gives Refused.
                if (earlier == ECONNREFUSED) {
                    return SendResult::Refused;
                }
                return earlier != 0 ? SendResult::HostDown : SendResult::Sent;
            }
            const int e = errno;
            // With no buffer room the datagram is given up rather than waited for, so the caller
            // is not held here.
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
            // ENETUNREACH with nothing pending means this machine has no route. EHOSTUNREACH on
            // both attempts ends as HostDown, because the first one was stored in earlier.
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
        // At most 64 entries are read per send, so errors that keep arriving cannot hold it up.
        // The payload that comes with each may be cut to 64 bytes, as only the control data is
        // used.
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
                    // Copied out because CMSG_DATA need not be aligned for the struct.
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
    // A multicast destination must be a numeric IPv4 address; a host name fails here without a DNS
    // query and ends as HostNotFound.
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
        // EAI_SYSTEM means the cause is in errno; the other codes have texts of their own.
        r.detail = rc == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(rc);
        return r;
    }
    OpenResult r;
    // Stands if no address gets as far as connect; after that, r holds the latest connect failure,
    // which is returned when the list runs out.
    r.error = OpenError::Failed;
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        const int fd = socket(a->ai_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            r.detail = std::strerror(errno);
            continue;
        }
        // Ends the loop instead of trying the next address, whose socket would run into the same
        // limit.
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
            // Clamped to fit the one byte the option takes: 0 becomes 1 and 300 becomes 255.
            unsigned char ttl = static_cast<unsigned char>(std::clamp(to.multicast_ttl, 1, 255));
            (void)setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
            // Chosen before connect, which picks the route and the source address by it. A failure
            // ends the whole open, so multicast does not leave by an interface nobody asked for.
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
        // Connecting a UDP socket sends nothing, so success shows a route, not that the peer is
        // there.
        if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            freeaddrinfo(found);
            // The descriptor now belongs to the UdpSocket; up to here each failing path closes it
            // itself.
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

}  // namespace orbilux
