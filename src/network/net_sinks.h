// SPDX-License-Identifier: GPL-3.0-or-later
// How each protocol's output is made and its device asked: the network folder's half of a
// protocol's descriptor (model/net_protocol.h holds the other), as one table keyed by the same
// protocol. A new protocol is one file with its encoder or sink and its maker, and one entry in
// net_sinks.cpp.
//
// Threads: MakeNetworkSink from the user-interface thread (NetworkOutputs::Apply);
// MakeDiscoveries when the outputs are made.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "log/log.h"
#include "model/network_output.h"
#include "network/e131_packet.h"
#include "network/light_slots.h"
#include "network/ola_link.h"
#include "network/shared_sockets.h"
#include "network/stream_sink.h"
#include "seams/dmx_daemon.h"
#include "seams/network.h"

namespace orbilux {

// What a maker may hand to the sink it makes. The sink keeps the shared parts it uses, since its
// connect step may outlive the outputs; the id and the log outlive every use (none after
// Abandon).
struct SinkParts {
    // Every entry of the output's stream, the made one first: the outputs to one universe of a
    // slot protocol are one sink (NetworkOutputs groups them, SharedUniverseChecks); one entry
    // otherwise.
    std::span<const NetworkOutputConfig> members;
    std::string_view source_name;  // sACN: the program's name, UTF-8
    std::shared_ptr<Network> network;
    std::shared_ptr<DmxDaemon> daemon;
    const Cid& cid;  // the sACN component id
    std::shared_ptr<SocketPool> sockets;
    std::shared_ptr<OlaLinks> ola_links;
    std::shared_ptr<NetWake> wake;
    Log& log;
};

// What each protocol's file defines: its sink for a checked entry.
using SinkMakerFn = std::shared_ptr<StreamSink>(const NetworkOutputConfig& config,
                                                const SinkParts& parts);

// What the device behind an entry says of itself (blocking, within the check's timeout).
using DeviceCheckFn = DeviceInfo(Network& network, const NetworkOutputConfig& config);

// Datagrams that announce the protocol's outputs on the network, and where they go.
struct Announcement {
    Destination to;
    std::vector<std::vector<uint8_t>> datagrams;
};
// An enabled output to announce, and the interface its datagrams leave by (empty: the route's
// default one).
struct Announced {
    NetworkOutputConfig config;
    std::string leaves_by;
    bool operator==(const Announced&) const = default;
};
// The announcements of `outputs` (every enabled output of the protocol, whatever its state;
// none: nothing to announce). Pure; whoever owns the outputs' timing sends them every `period`
// (sACN: universe discovery every 10 s), and at once when the outputs change.
struct DiscoveryHook {
    std::chrono::seconds period{};
    // Where the announcements go by the route's interface (TTL 1, no interface chosen): asked
    // which interface that is; empty host: none.
    Destination group{};
    std::vector<Announcement> (*announce)(std::span<const Announced> outputs, const Cid& cid,
                                          std::string_view source_name) = nullptr;
};

struct NetSinkKind {
    NetProtocol protocol;
    SinkMakerFn* make = nullptr;
    // Asked at start, after a change and every 30 s (DeviceChecks); null: no check.
    DeviceCheckFn* check_device = nullptr;
    // Null: the protocol announces nothing.
    const DiscoveryHook* discovery = nullptr;
};

// sACN's universe discovery: one announcement per interface the outputs leave by, to the
// discovery group with the highest TTL of that interface's outputs, listing the universes that
// leave by it ascending, each once.
extern const DiscoveryHook kSacnDiscovery;

// The protocol's entry; null for a protocol without one.
const NetSinkKind* FindSinkKind(NetProtocol protocol);

// A protocol's announcements (its DiscoveryHook) at their period, run by the outputs' clock
// thread, which alone calls it.
class NetDiscovery {
  public:
    using Clock = std::chrono::steady_clock;
    virtual ~NetDiscovery() = default;
    // `outputs`: every enabled output of the protocol; none forgets everything. Sends what is
    // due at `now`, and at once when `outputs` differ from the last run's (the interfaces where
    // it is left empty resolved to the route's); returns when it is due next, none while there
    // is nothing to announce.
    virtual std::optional<Clock::time_point> Run(std::span<const Announced> outputs,
                                                 Clock::time_point now) = 0;
};

struct DiscoveryParts {
    std::string_view source_name;  // UTF-8; outlives the discovery
    std::shared_ptr<Network> network;
    const Cid& cid;
    std::shared_ptr<SocketPool> sockets;
};
// The runner of a protocol's hook: it sends the hook's announcements every period while
// something sends, on sockets of its own per destination.
std::unique_ptr<NetDiscovery> MakeHookDiscovery(const DiscoveryHook& hook,
                                                const DiscoveryParts& parts);

struct ProtocolDiscovery {
    NetProtocol protocol;
    std::unique_ptr<NetDiscovery> discovery;
};
// The discovery of every protocol that has one.
std::vector<ProtocolDiscovery> MakeDiscoveries(const DiscoveryParts& parts);

// Where each member's channels sit in the stream's universe.
std::vector<SlotPart> SlotParts(std::span<const NetworkOutputConfig> members);

// The sink of a checked entry; null for a protocol without a maker.
std::shared_ptr<StreamSink> MakeNetworkSink(const NetworkOutputConfig& config,
                                            const SinkParts& parts);

}  // namespace orbilux
