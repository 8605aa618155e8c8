// SPDX-License-Identifier: GPL-3.0-or-later
// Find: the lights on the network, when the user asks. WLED strips are browsed over mDNS
// (`_wled._tcp`) and each asked over its JSON API for its name and LED count; Art-Net nodes are
// sent one ArtPoll to the broadcast address of the chosen interface (or of every interface that
// has one) and their ArtPollReply collected for kArtPollWait. Both run at once; all of it ends
// within kFindTime (the waits are checked against it). Blocking: call it off the user-interface
// thread.
//
// Threads: any; FindLights uses threads of its own for the interfaces and the strips and joins
// them before it returns.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "model/found_lights.h"
#include "seams/mdns_browser.h"
#include "seams/network.h"

namespace orbilux {

inline constexpr std::chrono::milliseconds kFindTime{5000};
inline constexpr std::chrono::milliseconds kMdnsBrowseWait{2000};
inline constexpr std::chrono::milliseconds kFindWledTimeout{1500};  // each strip's JSON request
inline constexpr const char* kWledServiceType = "_wled._tcp";

// Whether an address that mDNS announced may be sent Find's JSON request: not a loopback,
// unspecified, multicast, reserved or broadcast address (255.255.255.255 or one of
// `interfaces`'), nor anything but dotted IPv4.
[[nodiscard]] bool AskableStripAddress(const std::string& address,
                                       const std::vector<BroadcastInterface>& interfaces);

// `interface_name` empty: every interface with an IPv4 broadcast address.
FoundLights FindLights(Network& network, MdnsBrowser& mdns, const std::string& interface_name);

}  // namespace orbilux
