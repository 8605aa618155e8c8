// SPDX-License-Identifier: GPL-3.0-or-later
// The one rule for where an output that may multicast sends (sACN, sound sync): to its Host, or
// with Host empty to its protocol's group; an IPv4 multicast address (224.0.0.0/4) either way is
// sent to as multicast, leaving by Interface with TTL hops. Pure.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/network_output.h"
#include "seams/network.h"

namespace orbilux {

// "239.255.0.1".
std::string AddressText(const std::array<uint8_t, 4>& address);
// A dotted IPv4 address (four numbers 0..255) in 224.0.0.0/4.
bool IsMulticastAddress(std::string_view host);
// `config`'s destination at its Port; `group` where Host is empty.
Destination HostOrGroup(const NetworkOutputConfig& config, std::string_view group);

}  // namespace orbilux
