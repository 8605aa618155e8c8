// SPDX-License-Identifier: GPL-3.0-or-later
// The network seam on POSIX sockets: getaddrinfo for names, one non-blocking UDP socket per
// output, connected to its peer so that the system reports unreachable hosts and closed ports.
// Only PollBroadcast's socket gets SO_BROADCAST, so the system refuses a broadcast address
// everywhere else. The device questions use non-blocking sockets and poll(2) with their timeout;
// only their name lookup may take longer, which is why they run on threads nobody waits for.
// A socket that would eat into the descriptor reserve (descriptor_reserve.h) is refused.
#pragma once

#include "seams/network.h"

namespace orbilux {

class PosixNetwork final : public Network {
  public:
    OpenResult Open(const Destination& to) override;
    Reply HttpGet(const std::string& host, uint16_t port, const std::string& path,
                  std::chrono::milliseconds timeout) override;
    std::vector<Received> PollUnicast(const Poll& poll) override;
    std::vector<Received> PollBroadcast(const Poll& poll) override;
    std::vector<BroadcastInterface> BroadcastInterfaces() override;
    std::string Ipv4Address(const std::string& host) override;

  private:
    std::vector<Received> DoPoll(const Poll& poll, bool broadcast);
};

}  // namespace orbilux
