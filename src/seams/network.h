// Datagrams to the network lights. Opening resolves the host and blocks, so it is called off the
// analysis worker; sending never blocks.
//
// Threads: a Network may be used from any thread; one DatagramSocket from one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace orbilux {

enum class SendResult {
    Sent,
    Dropped,  // the socket buffer is full: this datagram is lost, the next frame goes on
    NoRoute,  // no route to the host (network down, unreachable)
    Failed,   // any other error
};

class DatagramSocket {
  public:
    virtual ~DatagramSocket() = default;
    [[nodiscard]] virtual SendResult Send(std::span<const uint8_t> datagram) = 0;
};

enum class OpenError { None, HostNotFound, NoRoute, Failed };

struct OpenResult {
    std::unique_ptr<DatagramSocket> socket;  // null on error
    OpenError error = OpenError::None;
    std::string detail;  // for the log: the resolver's or the system's message
};

class Network {
  public:
    virtual ~Network() = default;
    // A socket sending to `host` (an address or a name, resolved now) at `port`. Never a
    // broadcast address. `multicast`: `host` is an IPv4 multicast group (sACN only).
    [[nodiscard]] virtual OpenResult Open(const std::string& host, uint16_t port,
                                          bool multicast) = 0;
};

}  // namespace orbilux
