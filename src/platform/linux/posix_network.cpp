#include "platform/linux/posix_network.h"

#include "platform/linux/descriptor_reserve.h"

#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace orbilux {
namespace {

bool IsNoRoute(int e) {
    return e == EHOSTUNREACH || e == ENETUNREACH || e == ENETDOWN || e == EHOSTDOWN;
}

class UdpSocket final : public DatagramSocket {
  public:
    explicit UdpSocket(int fd) : fd_(fd) {}
    ~UdpSocket() override { close(fd_); }
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    SendResult Send(std::span<const uint8_t> datagram) override {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (send(fd_, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) {
                return SendResult::Sent;
            }
            const int e = errno;
            if (e == EAGAIN || e == EWOULDBLOCK || e == ENOBUFS) {
                return SendResult::Dropped;
            }
            if (IsNoRoute(e)) {
                return SendResult::NoRoute;
            }
            // A port-unreachable answer to an earlier datagram is reported once, here: nobody
            // listened then, which says nothing about this one.
            if (e != ECONNREFUSED) {
                return SendResult::Failed;
            }
        }
        return SendResult::Dropped;
    }

  private:
    const int fd_;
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
        if (multicast) {
            unsigned char ttl = static_cast<unsigned char>(std::clamp(to.multicast_ttl, 1, 255));
            (void)setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
            if (!to.interface_name.empty()) {
                ip_mreqn m{};
                m.imr_ifindex = static_cast<int>(if_nametoindex(to.interface_name.c_str()));
                (void)setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &m, sizeof m);
            }
        }
        if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            freeaddrinfo(found);
            return {std::make_unique<UdpSocket>(fd), OpenError::None, {}};
        }
        const int e = errno;
        close(fd);
        r.error = IsNoRoute(e) ? OpenError::NoRoute : OpenError::Failed;
        r.detail = std::strerror(e);
    }
    freeaddrinfo(found);
    return r;
}

}  // namespace orbilux
