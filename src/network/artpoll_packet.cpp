// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/artpoll_packet.h"

#include <algorithm>
#include <cstring>

namespace orbilux {
namespace {

constexpr char kId[8] = {'A', 'r', 't', '-', 'N', 'e', 't', '\0'};
constexpr uint8_t kProtocolVersion = 14;
// Offsets in an ArtPollReply.
constexpr size_t kAddressAt = 10, kNetSwitchAt = 18, kSubSwitchAt = 19, kShortNameAt = 26,
                 kShortNameSize = 18, kLongNameAt = 44, kLongNameSize = 64, kNumPortsAt = 173,
                 kPortTypesAt = 174, kSwOutAt = 190;
constexpr uint8_t kPortCanOutput = 0x80;  // PortTypes bit 7: the port outputs DMX

std::string Field(std::span<const uint8_t> d, size_t at, size_t size) {
    const auto* begin = d.data() + at;
    const auto* end = std::find(begin, begin + size, 0);
    return std::string(begin, end);
}

}  // namespace

std::vector<uint8_t> EncodeArtPoll() {
    std::vector<uint8_t> p(kId, kId + sizeof kId);
    p.push_back(kArtPollOpCode & 0xFF);  // low byte first
    p.push_back(kArtPollOpCode >> 8);
    p.push_back(0);  // protocol version, high byte first
    p.push_back(kProtocolVersion);
    p.push_back(0);  // flags: reply to this poll only
    p.push_back(0);  // diagnostics priority (none asked)
    return p;
}

std::optional<ArtNode> ParseArtPollReply(std::span<const uint8_t> d) {
    if (d.size() < kArtPollReplyMinSize || std::memcmp(d.data(), kId, sizeof kId) != 0 ||
        (d[8] | d[9] << 8) != kArtPollReplyOpCode) {
        return std::nullopt;
    }
    ArtNode node;
    node.address = std::to_string(d[kAddressAt]) + '.' + std::to_string(d[kAddressAt + 1]) + '.' +
                   std::to_string(d[kAddressAt + 2]) + '.' + std::to_string(d[kAddressAt + 3]);
    node.short_name = Field(d, kShortNameAt, kShortNameSize);
    node.long_name = Field(d, kLongNameAt, kLongNameSize);
    const int ports = std::min<int>(d[kNumPortsAt], 4);
    int universe = 0;
    for (int p = 0; p < ports; ++p) {
        if ((d[kPortTypesAt + static_cast<size_t>(p)] & kPortCanOutput) != 0) {
            universe = d[kSwOutAt + static_cast<size_t>(p)] & 0x0F;
            break;
        }
    }
    node.port_address = (d[kNetSwitchAt] & 0x7F) << 8 | (d[kSubSwitchAt] & 0x0F) << 4 | universe;
    return node;
}

}  // namespace orbilux
