// SPDX-License-Identifier: GPL-3.0-or-later
// What one network protocol brings, in one place: its name in network.dat, its keys with their
// defaults, ranges, tooltips and whether they apply, its check and problems (ConfigProblem
// constants, which carry their texts), how many LEDs an entry drives and the dialog's extra
// field. The file reader, the checks, the dialog and Find read it, and no code elsewhere tests
// a protocol by name; the network folder's half (network/net_sinks.h: the sink maker, the
// device check, discovery) is keyed by the same protocol.
//
// A new protocol is one file defining its `NetProtocolSpec` and one entry in the table of
// net_protocols.cpp. Its own keys (ones that no field of NetworkOutputConfig holds) are
// `NetKey`s of its file; their values live in `NetworkOutputConfig::more`.
//
// Threads: constant data, any thread.
#pragma once

#include <climits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/network_output.h"

namespace orbilux {

enum class KeyKind {
    Text,    // written as is (CP1251)
    Number,  // written in decimal
    Flag,    // written 1 or 0; any number other than 0 reads as on
    Layout,  // "dimmer" or "rgb", any case; anything else is kept unknown and written "dimmer"
};

// One key of network.dat's output groups.
struct NetKey {
    std::string_view name{};    // in network.dat, e.g. "Port"
    std::string_view column{};  // language key of the dialog's label of its field
    std::string_view tip{};     // language key of what it means, the tooltip of its fields
    KeyKind kind = KeyKind::Number;
    ConfigProblem out_of_range = ConfigProblem::None;  // a Number past its range, a bad Layout
    ConfigProblem missing = ConfigProblem::None;       // a required Text left empty
    // Where an entry holds the value; none of them: in NetworkOutputConfig::more by `name`.
    std::string NetworkOutputConfig::*text = nullptr;
    int NetworkOutputConfig::*number = nullptr;
    bool NetworkOutputConfig::*flag = nullptr;
    // The dialog puts the protocol's default in when the row's protocol changes.
    bool follows_protocol = false;
    // A Number that also takes this word (any case), held as `word_number` (Pixels: "auto").
    std::string_view word{};
    int word_number = 0;
    // A Text that takes only these words (any case; else `out_of_range`), each shown by the
    // language key beside it (Order: forward, reverse, mirror).
    std::span<const std::string_view> words{};
    std::span<const std::string_view> word_texts{};
    // The unit the dialog names beside the field, a language key (Delay: ms); empty for none.
    std::string_view unit{};
};

// The keys the built-in protocols share.
extern const NetKey kHostKey, kPortKey, kUniverseKey, kStartKey, kLayoutKey, kPixelsKey,
    kEnabledKey;
// Multicast: the interface it leaves by (a name such as "eth1" or one of its IPv4 addresses;
// empty: the system's choice) and its hops (1..255, 1 stays on the local network).
extern const NetKey kInterfaceKey, kTtlKey;
// sACN: the priority a receiver merges sources by (0..200).
extern const NetKey kPriorityKey;
// DDP and the slot protocols: the order the 18 channels are laid out in (channel_order.h).
extern const NetKey kOrderKey;
// A strip: its LED count as typed (0: not given), used while the device reports none.
extern const NetKey kLengthKey;
// Every protocol: ms this output's frames are held back on top of the overall hold-back
// (kMinDelayMs .. kMaxDelayMs; the sum never below 0). Outputs of one stream must agree.
extern const NetKey kDelayKey;
// Sound sync: chosen receivers' addresses (or names), each sent the packets by unicast, for
// Wi-Fi that drops multicast; when set, Host is not used. Separated by spaces or commas.
extern const NetKey kTargetsKey;
// The addresses of a Targets text, each once, in order.
std::vector<std::string> TargetList(std::string_view text);
inline constexpr int kMinDelayMs = -500;
inline constexpr int kMaxDelayMs = 2000;

// One key as a protocol uses it.
struct NetKeyUse {
    const NetKey* key = nullptr;
    int number = 0;           // default of a Number or Flag (a Layout: 1 = rgb)
    std::string_view text{};  // default of a Text
    int min = INT_MIN;        // Number: the range in which an entry can run
    int max = INT_MAX;
    bool required = false;  // Text: an empty value makes the entry inactive (`missing`)
    // False: read and written as before, but the protocol ignores it (the dialog greys it).
    bool applies = true;
    // Text: where an empty value sends to, shown after the word "multicast" in the dialog's
    // status (empty: nothing shown).
    std::string_view empty_means{};
    // Kept only when set: absent from an entry's `more` (and from network.dat) while at its
    // default, so that files without the key are written as they were read.
    bool only_when_set = false;
    // A new entry of the protocol (the dialog's, Find's) takes the key's word, although an
    // entry read without the key has `number` (DDP: Pixels = auto, old files 1 a channel).
    bool new_takes_word = false;
    // The unit the dialog names beside the field, a language key, when it is not the key's.
    std::string_view unit{};
};

struct NetProtocolSpec {
    NetProtocol protocol{};             // its name in network.dat, compared in any case
    std::span<const NetKeyUse> keys{};  // in the order network.dat writes them, after "Protocol"
    // Why an entry of this protocol cannot run (CheckKeys in key order when null).
    ConfigProblem (*check)(const NetworkOutputConfig&, const NetProtocolSpec&) = nullptr;
    // LEDs the entry drives, for the bound on all pixel outputs together (null: none). A
    // protocol with LEDs drives a strip: Start is its first LED and Pixels the LEDs a channel;
    // the dialog draws LEDs, has its Length (which sets Pixels) and Find fills Pixels in from
    // the strip's LED count.
    int64_t (*leds)(const NetworkOutputConfig&) = nullptr;
};

// One constant per protocol, each defined in its own file.
extern const NetProtocolSpec kSacnProtocol, kArtNetProtocol, kDdpProtocol, kOlaProtocol,
    kSoundSyncProtocol;

// The protocols in the order the dialog offers them.
std::span<const NetProtocolSpec* const> NetProtocols();
// The descriptor of `protocol`; null for Unknown.
const NetProtocolSpec* FindProtocol(NetProtocol protocol);
// The descriptor an entry is read, written and shown by: its protocol's, or for an unknown
// protocol the one that keeps every shared key.
const NetProtocolSpec& SpecOf(NetProtocol protocol);
// How the protocol uses `key`; null when it has no such key.
const NetKeyUse* FindKey(const NetProtocolSpec& spec, const NetKey& key);

// An entry's value of `key` (Text and Layout as text, Number and Flag as a number); a key the
// entry does not hold gives its protocol's default.
std::string KeyText(const NetworkOutputConfig& config, const NetKey& key);
int KeyNumber(const NetworkOutputConfig& config, const NetKey& key);
void SetKeyText(NetworkOutputConfig& config, const NetKey& key, std::string_view text);
void SetKeyNumber(NetworkOutputConfig& config, const NetKey& key, int number);
// Whether network.dat gets `key` of the entry: always, unless it is kept only when set and
// holds its default.
bool KeyWritten(const NetworkOutputConfig& config, const NetKeyUse& use);
// The protocol's default of every key it has (none of the keys kept only when set), and the
// protocol itself.
NetworkOutputConfig DefaultConfig(const NetProtocolSpec& spec);
// DefaultConfig with the words a new entry takes (new_takes_word).
NetworkOutputConfig NewConfig(const NetProtocolSpec& spec);
// `text` as a value of the Number `key`: its word, else the decimal number (0 when neither).
int NumberFromWord(const NetKey& key, std::string_view text);

// `key` of the entry against how `spec` uses it: range, required text, known layout.
ConfigProblem CheckKey(const NetworkOutputConfig& config, const NetProtocolSpec& spec,
                       const NetKey& key);
// CheckKey for every key of `spec` that applies, in its order.
ConfigProblem CheckKeys(const NetworkOutputConfig& config, const NetProtocolSpec& spec);
// The 18 channels, one slot each (dimmer) or three (rgb), fit from Start to slot 512.
ConfigProblem CheckChannelsFit(const NetworkOutputConfig& config);
// The check of the DMX slot protocols: Port, Layout, Universe, Host, Start in that order, then
// CheckChannelsFit.
ConfigProblem CheckSlotOutput(const NetworkOutputConfig& config, const NetProtocolSpec& spec);
// Every reason the entry alone cannot run, each once: CheckConfig's first, then each key of its
// protocol that is wrong, then what the check finds once those keys are right (the 18 channels
// not fitting after Start). Empty when it can run.
std::vector<ConfigProblem> ConfigProblems(const NetworkOutputConfig& config);

}  // namespace orbilux
