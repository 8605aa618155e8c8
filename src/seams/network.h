// SPDX-License-Identifier: GPL-3.0-or-later
// Datagrams to the network lights. Opening resolves the host and blocks, so it is called off the
// analysis worker; sending never blocks. The questions asked of devices (an HTTP GET, a poll and
// its replies) block for at most their timeout and run on threads of their own.
//
// Broadcast: only PollBroadcast may send to a broadcast address (the one call that sets
// SO_BROADCAST), and it is called only when the user asks to find devices.
//
// Threads: a Network may be used from any thread; one DatagramSocket from one thread at a time.
// A caller may stop waiting for an Open that takes too long and leave it to finish on its own
// thread, which shares the Network (a std::shared_ptr) until it returns; an Open must not rely
// on its caller.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace orbilux {

enum class SendResult {
    Sent,
    Dropped,  // the socket buffer is full: this datagram is lost, the next frame goes on
    NoRoute,  // no route to the host (network down, unreachable)
    Failed,   // any other error
    // The system handed back an error for an earlier datagram; this one went out again.
    Refused,    // port unreachable came back: nothing listens on the port
    HostDown,   // the host does not answer (no neighbour entry, host unreachable or down)
    Broadcast,  // the destination is a broadcast address, which outputs never send to
};

class DatagramSocket {
  public:
    virtual ~DatagramSocket() = default;
    [[nodiscard]] virtual SendResult Send(std::span<const uint8_t> datagram) = 0;
    // The interface its datagrams leave by, as the system chose it at Open ("eth1"); empty when
    // not known.
    virtual std::string LeavesBy() const { return {}; }
};

enum class OpenError { None, HostNotFound, NoRoute, Failed, Broadcast };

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

// A reply to a question asked of a device.
struct Reply {
    bool answered = false;  // false: no connection, no reply in time, or an error (`detail`)
    std::string body;       // HTTP: the body of a 200 reply; at most kMaxReplyBytes
    std::string detail;     // for the log
};
inline constexpr size_t kMaxReplyBytes = 64 * 1024;

// One datagram received while polling.
struct Received {
    std::string from;  // the sender's IPv4 address
    std::vector<uint8_t> bytes;
};

// A poll: one datagram sent from `reply_port` of the local address the route to `to` leaves
// from, then every datagram that arrives on `reply_port` collected for `wait`. The port is bound
// only for that time, on that address and on its interface's broadcast address (where older
// nodes send their replies), and nothing received is ever answered. When `to` is this machine's
// own address, or another program here holds the port, the poll goes from a free port instead
// and only the broadcast replies are heard, so that a receiver here keeps its datagrams.
struct Poll {
    std::string to;     // IPv4 address (unicast, or an interface's broadcast address)
    uint16_t port = 0;  // where the poll goes
    std::vector<uint8_t> datagram;
    uint16_t reply_port = 0;
    std::string local{};  // the interface address to poll from; empty: the route's
    std::chrono::milliseconds wait{0};
    // Set: the poll ends as soon as it holds for a datagram received (the one reply awaited).
    std::function<bool(const Received&)> enough{};
    // Set: only the datagrams it holds for are kept (and count towards kMaxPollBytes); others
    // on the port (a stream of ArtDmx, for one) are dropped.
    std::function<bool(const Received&)> keep{};
};
// Most bytes of datagrams one poll keeps: it ends there, if `wait` has not ended it before.
inline constexpr size_t kMaxPollBytes = 1024 * 1024;

// An IPv4 interface that has a broadcast address.
struct BroadcastInterface {
    std::string name;       // "eth0"
    std::string address;    // "192.0.2.1"
    std::string broadcast;  // "192.0.2.255"
    bool operator==(const BroadcastInterface&) const = default;
};

class Network {
  public:
    virtual ~Network() = default;
    // A socket sending to `to` (a name resolved now). Never a broadcast address.
    [[nodiscard]] virtual OpenResult Open(const Destination& to) = 0;

    // The questions asked of devices. A network that cannot ask (a recorder in tests) answers
    // none of them.
    // GET `path` from `host`:`port` over HTTP/1.0, within `timeout` in all.
    [[nodiscard]] virtual Reply HttpGet(const std::string& host, uint16_t port,
                                        const std::string& path,
                                        std::chrono::milliseconds timeout) {
        (void)host, (void)port, (void)path, (void)timeout;
        return {};
    }
    // A unicast poll; refuses a broadcast address.
    [[nodiscard]] virtual std::vector<Received> PollUnicast(const Poll& poll) {
        (void)poll;
        return {};
    }
    // A poll to an interface's broadcast address: the only call that may broadcast.
    [[nodiscard]] virtual std::vector<Received> PollBroadcast(const Poll& poll) {
        (void)poll;
        return {};
    }
    virtual std::vector<BroadcastInterface> BroadcastInterfaces() { return {}; }
    // The IPv4 address of `host` (looked up: blocks); empty when it has none.
    virtual std::string Ipv4Address(const std::string& host) {
        (void)host;
        return {};
    }
};

}  // namespace orbilux
