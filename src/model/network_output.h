// SPDX-License-Identifier: GPL-3.0-or-later
// One network light output as network.dat describes it, and the checks that make a bad entry
// inactive. Plain data shared by the settings reader, the network sinks and the dialog; what each
// protocol brings (its keys, defaults, ranges and check) is its descriptor (net_protocol.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "model/channel_order.h"

namespace orbilux {

// A protocol by its name in network.dat (the descriptor's spelling); empty for one that no
// descriptor knows. The five below are named for the code and tests that mean one of them;
// a new protocol needs no name here.
class NetProtocol {
  public:
    constexpr NetProtocol() = default;
    constexpr explicit NetProtocol(std::string_view name) : name_(name) {}
    constexpr std::string_view Name() const { return name_; }
    constexpr bool operator==(const NetProtocol& other) const { return name_ == other.name_; }

    static const NetProtocol Sacn, ArtNet, Ddp, Ola, SoundSync, Unknown;

  private:
    std::string_view name_;  // points at a descriptor's name, which lives for the whole run
};
inline constexpr NetProtocol NetProtocol::Sacn{"sACN"};
inline constexpr NetProtocol NetProtocol::ArtNet{"Art-Net"};
inline constexpr NetProtocol NetProtocol::Ddp{"DDP"};
inline constexpr NetProtocol NetProtocol::Ola{"OLA"};
inline constexpr NetProtocol NetProtocol::SoundSync{"Sound sync"};
inline constexpr NetProtocol NetProtocol::Unknown{};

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
    // A protocol's own keys that none of the fields above hold, by their name in network.dat:
    // text as written, numbers in decimal.
    std::map<std::string, std::string, std::less<>> more;
    bool operator==(const NetworkOutputConfig&) const = default;
};

inline constexpr size_t kDmxSlots = 512;  // slots in one DMX universe
inline constexpr int kRgbSlots = 3;       // DMX slots (or bytes of a pixel) an rgb channel takes
// DMX slots one channel takes in `layout`: 1 or kRgbSlots.
constexpr int SlotWidth(SlotLayout layout) {
    return layout == SlotLayout::Rgb ? kRgbSlots : 1;
}
// The output's Order key; Forward for a protocol without one or a word it does not know.
ChannelOrder OrderOf(const NetworkOutputConfig& config);
// DMX slots the 18 channels of a slot output take from Start: 18 x SlotWidth, twice that
// mirrored.
int SlotSpan(const NetworkOutputConfig& config);
inline constexpr int kMaxPixelsPerChannel = 10000;
// Pixels = auto: the 18 channels share the strip's whole length from Start as the device reports
// it, 3 a channel until it has answered; at most kMaxAutoLeds of it, which is what the entry
// counts towards kMaxNetworkLeds and what it may overlap.
inline constexpr int kAutoPixels = -1;
inline constexpr int kAutoPixelsUnanswered = 3;
inline constexpr int kMaxAutoLeds = 18000;
inline constexpr int kMaxDdpStartPixel = 1000000;
inline constexpr int kOlaDefaultPort = 9010;

// Bounds on the whole list. Past them an entry is inactive with its reason, so that descriptors,
// memory and the cycle's time stay bounded whatever network.dat holds.
inline constexpr size_t kMaxNetworkOutputs = 256;  // entries of network.dat that may run
// LEDs of all pixel outputs together (DDP: 18 x Pixels each); 20 cycles a second hold on two
// cores with every LED changing each cycle (docs/performance.md).
inline constexpr int64_t kMaxNetworkLeds = 540000;

// Why an entry cannot run: the language key of the dialog's text and the English of the log, in
// one place; None when it can. Open like NetProtocol: a protocol with a problem of its own defines
// the constant in its file and names it as its key's `out_of_range` or `missing`, or returns it
// from its check. The ones below are named for the code and tests that mean one of them.
class ConfigProblem {
  public:
    constexpr ConfigProblem() = default;
    constexpr ConfigProblem(std::string_view key, std::string_view english)
        : key_(key), english_(english) {}
    constexpr std::string_view Key() const { return key_; }  // empty for None
    constexpr std::string_view English() const { return english_; }
    constexpr bool operator==(const ConfigProblem& other) const { return key_ == other.key_; }

    static const ConfigProblem None, UnknownProtocol, UnknownLayout, PortOutOfRange,
        UniverseOutOfRange, StartOutOfRange, ChannelsDoNotFit, PixelsOutOfRange, HostMissing,
        TooManyOutputs, TooManyLeds, TtlOutOfRange, PriorityOutOfRange, OverlapsOutput,
        DelayOutOfRange, DelaysDiffer, PrioritiesDiffer, UnknownOrder;

  private:
    std::string_view key_;
    std::string_view english_;
};
inline constexpr ConfigProblem ConfigProblem::None{};
inline constexpr ConfigProblem ConfigProblem::UnknownProtocol{"ac85", "unknown protocol"};
inline constexpr ConfigProblem ConfigProblem::UnknownLayout{"ac86",
                                                            "unknown layout (dimmer or rgb)"};
inline constexpr ConfigProblem ConfigProblem::PortOutOfRange{"ac87", "port out of range 1..65535"};
inline constexpr ConfigProblem ConfigProblem::UniverseOutOfRange{"ac88", "universe out of range"};
inline constexpr ConfigProblem ConfigProblem::StartOutOfRange{"ac89", "start out of range"};
// The 18 channels run past slot 512 after Start.
inline constexpr ConfigProblem ConfigProblem::ChannelsDoNotFit{
    "ac90", "18 channels do not fit after Start"};
inline constexpr ConfigProblem ConfigProblem::PixelsOutOfRange{"ac91",
                                                               "pixels out of range 1..10000"};
// A protocol that is sent to a host only, never broadcast (Art-Net, DDP).
inline constexpr ConfigProblem ConfigProblem::HostMissing{
    "ac92", "no host (this protocol is never broadcast)"};
// Past kMaxNetworkOutputs entries.
inline constexpr ConfigProblem ConfigProblem::TooManyOutputs{"ac96", "more outputs than 256"};
// The pixel outputs before it already drive kMaxNetworkLeds.
inline constexpr ConfigProblem ConfigProblem::TooManyLeds{
    "ac97", "the outputs before it drive all the LEDs allowed"};
// Multicast hops outside 1..255.
inline constexpr ConfigProblem ConfigProblem::TtlOutOfRange{"ac135", "TTL out of range 1..255"};
// sACN priority outside 0..200.
inline constexpr ConfigProblem ConfigProblem::PriorityOutOfRange{"ac136",
                                                                 "priority out of range 0..200"};
// Its slots overlap those of another output in the same universe (same protocol, host or group,
// port and universe); both are inactive.
inline constexpr ConfigProblem ConfigProblem::OverlapsOutput{"ac134", "overlaps another output"};
// Delay outside -500..2000 ms.
inline constexpr ConfigProblem ConfigProblem::DelayOutOfRange{"ac182",
                                                              "delay out of range -500..2000 ms"};
// Order other than forward, reverse or mirror.
inline constexpr ConfigProblem ConfigProblem::UnknownOrder{
    "ac209", "unknown order (forward, reverse or mirror)"};
// Outputs to one universe are held back as one stream: all of them are inactive while their
// Delays differ.
inline constexpr ConfigProblem ConfigProblem::DelaysDiffer{
    "ac183", "another output to this universe has another delay"};
// Outputs to one universe are one packet, which carries one priority: all of them are inactive
// while their Priorities differ.
inline constexpr ConfigProblem ConfigProblem::PrioritiesDiffer{
    "ac232", "another output to this universe has another priority"};

// "sACN", "Art-Net", "DDP", "OLA" (any case), or any other protocol of the descriptors' table;
// Unknown otherwise.
NetProtocol ProtocolFromText(std::string_view text);
std::string_view ProtocolText(NetProtocol protocol);
int DefaultPort(NetProtocol protocol);
int DefaultUniverse(NetProtocol protocol);
int DefaultStart(NetProtocol protocol);

// The entry alone, by its protocol's descriptor.
ConfigProblem CheckConfig(const NetworkOutputConfig& config);
// Every entry of a list in order: CheckConfig, then the bounds on the whole list (disabled and
// bad entries count towards the outputs, only running ones towards the LEDs), then the
// outputs that share a universe (see SharedUniverseChecks).
std::vector<ConfigProblem> CheckConfigs(const std::vector<NetworkOutputConfig>& configs);

// Outputs of one slot protocol to one universe are one stream, whatever their destinations (hosts,
// ports, the multicast group): one set of slots sent to each destination. `stream[i]`: the index
// of the first entry of entry i's stream (i itself when it is the first or alone; only entries
// that can run are grouped). `overlaps[i]`: the 1-based row of another entry whose slots overlap
// entry i's (0 for none); both get OverlapsOutput in `problems`. Entries to other destinations
// with the same Start and Layout fill the same slots alike, so they do not overlap. Members whose
// Delay or Priority differ get DelaysDiffer or PrioritiesDiffer, all of the stream.
struct SharedUniverses {
    std::vector<size_t> stream;
    std::vector<int> overlaps;
};
SharedUniverses SharedUniverseChecks(const std::vector<NetworkOutputConfig>& configs,
                                     std::vector<ConfigProblem>& problems);

// CheckConfigs with the streams and overlaps it found.
struct ListCheck {
    std::vector<ConfigProblem> problems;
    SharedUniverses shared;
};
ListCheck CheckList(const std::vector<NetworkOutputConfig>& configs);
// English, for the log.
constexpr std::string_view ProblemText(ConfigProblem problem) {
    return problem.English();
}

}  // namespace orbilux

namespace orbilux {

// What one output is doing now, as its status shows it.
enum class NetState {
    Disabled,        // Enabled = 0
    Invalid,         // a bad entry; the problem says why
    Connecting,      // resolving the host name, or reaching the daemon, for the first time
    Sending,         // frames go out
    NoRoute,         // the system has no route to the host
    HostNotFound,    // the host name does not resolve (retried every few seconds)
    NoDaemon,        // no OLA daemon answers (retried every few seconds)
    SendFailed,      // the system refused the datagram for another reason
    NothingListens,  // port unreachable comes back: no program receives on the port
    HostDown,        // the host does not answer (no neighbour entry, host unreachable)
    Broadcast,       // the host is a broadcast address, which an output never sends to
};

// What the device at an output's host said of itself, when asked (a WLED over its JSON API, an
// Art-Net node by a unicast ArtPoll); asked at start, after a change and every 30 s.
// What a WLED's audio-reactive usermod says of its sound sync (WLED's JSON info).
enum class AudioSync {
    NoUsermod,  // none in its info: a build without the usermod cannot receive
    Disabled,   // the usermod is there but not enabled
    Off,        // enabled, its Sync mode off
    Sends,      // enabled, Sync mode Send
    Receives,   // enabled, Sync mode Receive
};

// A sound-sync output's unicast receiver, as its JSON API answered.
struct SyncReceiver {
    std::string host;  // as the entry names it
    bool answered = false;
    std::string name;  // as the device gives it; may hold any bytes
    AudioSync audio_sync = AudioSync::NoUsermod;
    bool operator==(const SyncReceiver&) const = default;
};

struct DeviceInfo {
    enum class Answer {
        NotAsked,  // no check for this protocol, or not done yet
        Answered,
        NoAnswer,  // the host answered neither check: it is still sent to
    };
    Answer answer = Answer::NotAsked;
    bool wled = false;                            // a WLED (else an Art-Net node)
    std::string name;                             // as the device gives it; may hold any bytes
    std::string version;                          // WLED: "0.14.4"
    int leds = 0;                                 // WLED: the strip's LED count; 0 unknown
    AudioSync audio_sync = AudioSync::NoUsermod;  // WLED
    std::vector<SyncReceiver> receivers{};        // sound sync: each unicast receiver
    bool operator==(const DeviceInfo&) const = default;
};

struct NetworkOutputReport {
    NetworkOutputConfig config;
    NetState state = NetState::Disabled;
    ConfigProblem problem = ConfigProblem::None;
    DeviceInfo device{};  // what the device said, while the output sends
    int overlaps = 0;     // OverlapsOutput: the other entry's 1-based row
    std::string via{};    // Sending multicast: the interface it leaves by ("wlan0"), when known
    bool operator==(const NetworkOutputReport&) const = default;
};

// English, for the log.
std::string_view StateText(NetState state);

// A strip entry whose channels share the strip's length (Pixels = auto).
bool AutoPixels(const NetworkOutputConfig& config);
// Pixels = auto: the LEDs from Start that the 18 channels share, by the strip's length `leds`
// (0: not known, 3 a channel, on each side when mirrored); at most kMaxAutoLeds.
int AutoLeds(const NetworkOutputConfig& config, int leds);
// Of `shared` LEDs (AutoLeds), channel `index`'s first, from 0 (index 18: the end). Channels
// differ by one LED at most, and the longer ones are spread evenly.
inline int64_t AutoChannelStart(int64_t shared, int index) {
    return shared * index / 18;
}
// LEDs the entry lights (DDP: 18 x Pixels), or 0 for a slot protocol.
int LitLeds(const NetworkOutputConfig& config);
// A WLED that answered with another LED count than the entry covers (Start + 18 x Pixels).
bool LedCountDiffers(const NetworkOutputConfig& config, const DeviceInfo& device);
// A WLED with fewer LEDs than the entry covers: what lies past its end is not sent.
bool StripTooShort(const NetworkOutputConfig& config, const DeviceInfo& device);
// LEDs of that strip the entry lights: those from Start that the strip has.
int LitOnStrip(const NetworkOutputConfig& config, const DeviceInfo& device);

}  // namespace orbilux
