// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/artdmx_packet.h"

#include <algorithm>

namespace orbilux {

uint8_t NextArtNetSequence(uint8_t s) {
    return s >= 255 ? 1 : static_cast<uint8_t>(s + 1);
}

std::vector<uint8_t> EncodeArtDmx(uint8_t sequence, uint16_t port_address,
                                  std::span<const uint8_t> slots) {
    const size_t count = std::min(slots.size(), kDmxSlots);
    const size_t length = std::max<size_t>(2, count + (count & 1));
    std::vector<uint8_t> p(kArtDmxHeaderSize + length, 0);
    static constexpr char kId[8] = {'A', 'r', 't', '-', 'N', 'e', 't', 0};
    std::copy(std::begin(kId), std::end(kId), p.begin());
    p[8] = 0x00;  // OpDmx 0x5000, low byte first
    p[9] = 0x50;
    p[10] = 0;  // protocol version 14, high byte first
    p[11] = 14;
    p[12] = sequence;
    p[13] = 0;                                                 // physical input port
    p[14] = static_cast<uint8_t>(port_address);                // SubUni
    p[15] = static_cast<uint8_t>((port_address >> 8) & 0x7F);  // Net
    p[16] = static_cast<uint8_t>(length >> 8);
    p[17] = static_cast<uint8_t>(length);
    std::copy_n(slots.begin(), count, p.begin() + kArtDmxHeaderSize);
    return p;
}

}  // namespace orbilux
