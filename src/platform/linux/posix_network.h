// The network seam on POSIX sockets: getaddrinfo for names, one non-blocking UDP socket per
// output, connected to its peer so that the system reports unreachable hosts. No socket ever
// gets SO_BROADCAST, so the system refuses a broadcast address.
// A socket that would eat into the descriptor reserve (descriptor_reserve.h) is refused.
#pragma once

#include "seams/network.h"

namespace orbilux {

class PosixNetwork final : public Network {
  public:
    OpenResult Open(const Destination& to) override;
};

}  // namespace orbilux
