// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a datagram heard after an ArtPoll: a node is read only from a whole
// ArtPollReply, and what is read keeps to its fields' sizes and ranges.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "network/artpoll_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto node = orbilux::ParseArtPollReply(std::span<const uint8_t>(data, size));
    if (!node) {
        return 0;
    }
    if (size < orbilux::kArtPollReplyMinSize || std::memcmp(data, "Art-Net", 8) != 0 ||
        (data[8] | data[9] << 8) != orbilux::kArtPollReplyOpCode) {
        std::abort();
    }
    if (node->short_name.size() > 18 || node->long_name.size() > 64 || node->address.size() > 15 ||
        node->port_address < 0 || node->port_address > 32767) {
        std::abort();
    }
    return 0;
}
