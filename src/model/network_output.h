// One network light output as network.dat describes it, and the checks that make a bad entry
// inactive. Plain data shared by the settings reader, the network sinks and the dialog.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orbilux {

enum class NetProtocol { Sacn, ArtNet, Ddp, Ola, Unknown };
enum class SlotLayout { Dimmer, Rgb };

struct NetworkOutputConfig {
    NetProtocol protocol = NetProtocol::Sacn;
    std::string protocol_text = "sACN";  // as written, shown when it is unknown
    std::string host;  // IPv4 or IPv6 address or host name; sACN: empty = multicast
    int port = 5568;   // UDP port (OLA: olad's RPC port on this machine)
    int universe = 1;  // sACN 1..63999, Art-Net port-address 0..32767, OLA 0..
    int start = 1;     // first slot 1..512; DDP: first pixel 0..
    SlotLayout layout = SlotLayout::Dimmer;
    bool layout_known = true;  // false: `Layout` held something else
    int pixels = 1;            // DDP: LEDs a channel, 1..kMaxPixelsPerChannel
    bool enabled = true;
    bool operator==(const NetworkOutputConfig&) const = default;
};

inline constexpr int kMaxPixelsPerChannel = 10000;
inline constexpr int kMaxDdpStartPixel = 1000000;
inline constexpr int kOlaDefaultPort = 9010;

// Why an entry cannot run; None when it can.
enum class ConfigProblem {
    None,
    UnknownProtocol,
    UnknownLayout,
    PortOutOfRange,
    UniverseOutOfRange,
    StartOutOfRange,
    ChannelsDoNotFit,  // the 18 channels run past slot 512 after Start
    PixelsOutOfRange,
    HostMissing,  // Art-Net and DDP are sent to a host only, never broadcast
};

// "sACN", "Art-Net", "DDP", "OLA" (any case); Unknown otherwise.
NetProtocol ProtocolFromText(std::string_view text);
std::string_view ProtocolText(NetProtocol protocol);
int DefaultPort(NetProtocol protocol);
int DefaultUniverse(NetProtocol protocol);
int DefaultStart(NetProtocol protocol);

ConfigProblem CheckConfig(const NetworkOutputConfig& config);
// English, for the log.
std::string_view ProblemText(ConfigProblem problem);

}  // namespace orbilux

namespace orbilux {

// What one output is doing now, as its status shows it.
enum class NetState {
    Disabled,      // Enabled = 0
    Invalid,       // a bad entry; the problem says why
    Connecting,    // resolving the host name, or reaching the daemon, for the first time
    Sending,       // frames go out
    NoRoute,       // the system has no route to the host
    HostNotFound,  // the host name does not resolve (retried every few seconds)
    NoDaemon,      // no OLA daemon answers (retried every few seconds)
    SendFailed,    // the system refused the datagram for another reason
};

struct NetworkOutputReport {
    NetworkOutputConfig config;
    NetState state = NetState::Disabled;
    ConfigProblem problem = ConfigProblem::None;
    bool operator==(const NetworkOutputReport&) const = default;
};

// English, for the log.
std::string_view StateText(NetState state);

}  // namespace orbilux
