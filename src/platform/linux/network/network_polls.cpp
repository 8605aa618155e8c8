// SPDX-License-Identifier: GPL-3.0-or-later
// The device questions by datagram: a poll and the replies heard within its wait, and the lookups
// it needs (the broadcast interfaces, an IPv4 address).
#include "platform/linux/network/posix_network.h"

#include "platform/linux/network/descriptor_reserve.h"
#include "platform/linux/network/socket_waits.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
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

using socket_waits::Clock;
using socket_waits::Fd;
using socket_waits::MsLeft;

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
        in_addr broadcast = reinterpret_cast<const sockaddr_in*>(i->ifa_broadaddr)->sin_addr;
        if ((broadcast.s_addr == 0 || broadcast.s_addr == address->sin_addr.s_addr) &&
            i->ifa_netmask != nullptr) {
            // An address added without "brd": the system names the address itself, so the
            // subnet's broadcast comes from the prefix.
            const in_addr mask = reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr;
            broadcast.s_addr = address->sin_addr.s_addr | ~mask.s_addr;
        }
        if (broadcast.s_addr == 0 || broadcast.s_addr == address->sin_addr.s_addr) {
            continue;  // a /32 has no subnet to broadcast to
        }
        out.push_back({i->ifa_name, AddressText(address->sin_addr), AddressText(broadcast)});
    }
    freeifaddrs(list);
    return out;
}

}  // namespace orbilux
