// SPDX-License-Identifier: GPL-3.0-or-later
// The two questions a device is asked, for the device checks of the outputs and for Find alike:
// WLED's JSON info over HTTP, and the ArtPoll an Art-Net node answers with an ArtPollReply.
// Blocking, each within its timeout (a name lookup may take longer).
//
// Threads: any.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "model/network_output.h"
#include "network/wled_info.h"
#include "seams/network.h"

namespace orbilux {

// What the WLED at `host` says of itself; none when it does not answer within `timeout` or the
// answer is no WLED's.
std::optional<WledInfo> AskWled(Network& network, const std::string& host, uint16_t port,
                                std::chrono::milliseconds timeout);
// An ArtPoll to `to` (a node or an interface's broadcast address) at `port`, its replies awaited
// on the Art-Net port for `wait`.
Poll ArtPollTo(const std::string& to, uint16_t port, std::chrono::milliseconds wait);

inline constexpr std::chrono::milliseconds kWledCheckTimeout{2000};  // the whole HTTP request
inline constexpr std::chrono::milliseconds kArtPollWait{3000};       // nodes answer within 3 s

// The device checks protocols name in their descriptor (network/net_sinks.h): the output's host
// as a WLED, or as an Art-Net node answering a unicast ArtPoll at the output's port.
DeviceInfo CheckWled(Network& network, const NetworkOutputConfig& config);
DeviceInfo CheckArtNetNode(Network& network, const NetworkOutputConfig& config);
// Sound sync: each unicast receiver (its Targets, else a Host that is no group) as a WLED, with
// what its audio-reactive usermod says; NotAsked for a group.
DeviceInfo CheckSoundSyncReceivers(Network& network, const NetworkOutputConfig& config);
// The unicast receivers of a sound-sync entry: its Targets, else its Host, without the empty
// and the multicast groups among them.
std::vector<std::string> SoundSyncReceivers(const NetworkOutputConfig& config);

}  // namespace orbilux
