// Datagrams to the network lights. Opening resolves the host and blocks, so it is called off the
// analysis worker; sending never blocks.
//
// Threads: a Network may be used from any thread; one DatagramSocket from one thread at a time.
// A caller may stop waiting for an Open that takes too long and leave it to finish on its own
// thread, which shares the Network (a std::shared_ptr) until it returns; an Open must not rely
// on its caller.
#pragma once

#include <compare>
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
    // The interface its datagrams leave by, as the system chose it at Open ("eth1"); empty when
    // not known.
    virtual std::string LeavesBy() const { return {}; }
};

enum class OpenError { None, HostNotFound, NoRoute, Failed };

struct OpenResult {
    std::unique_ptr<DatagramSocket> socket;  // null on error
    OpenError error = OpenError::None;
    std::string detail;  // for the log: the resolver's or the system's message
};

// Where one output's datagrams go.
struct Destination {
    std::string host{};  // an address or a name, resolved at Open
    uint16_t port = 0;
    bool multicast = false;  // `host` is an IPv4 multicast group
    int multicast_ttl = 1;   // hops, 1..255; 1 keeps it on the local network
    // Multicast leaves by this interface (a name or one of its IPv4 addresses); empty: the
    // route's. Open fails when there is no such interface.
    std::string interface_name{};
    auto operator<=>(const Destination&) const = default;
};

class Network {
  public:
    virtual ~Network() = default;
    // A socket sending to `to` (a name resolved now). Never a broadcast address.
    [[nodiscard]] virtual OpenResult Open(const Destination& to) = 0;
};

}  // namespace orbilux
