// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/ddp_packet.h"

#include <algorithm>

namespace orbilux {
namespace {

constexpr uint8_t kFlagVersion1 = 0x40;
constexpr uint8_t kFlagPush = 0x01;
constexpr uint8_t kTypeRgb8 = 0x0B;  // type 001 (RGB), 8 bits a colour (011)
constexpr uint8_t kIdDisplay = 1;    // the default output device

}  // namespace

uint8_t NextDdpSequence(uint8_t s) {
    return s >= 15 ? 1 : static_cast<uint8_t>(s + 1);
}

std::vector<std::vector<uint8_t>> EncodeDdp(uint8_t sequence, uint32_t offset,
                                            std::span<const uint8_t> rgb) {
    std::vector<std::vector<uint8_t>> packets;
    size_t done = 0;
    do {
        const size_t size = std::min(kDdpMaxData, rgb.size() - done);
        const bool last = done + size == rgb.size();
        std::vector<uint8_t> p(kDdpHeaderSize + size);
        p[0] = static_cast<uint8_t>(kFlagVersion1 | (last ? kFlagPush : 0));
        p[1] = static_cast<uint8_t>(sequence & 0x0F);
        p[2] = kTypeRgb8;
        p[3] = kIdDisplay;
        const uint32_t at = offset + static_cast<uint32_t>(done);
        p[4] = static_cast<uint8_t>(at >> 24);
        p[5] = static_cast<uint8_t>(at >> 16);
        p[6] = static_cast<uint8_t>(at >> 8);
        p[7] = static_cast<uint8_t>(at);
        p[8] = static_cast<uint8_t>(size >> 8);
        p[9] = static_cast<uint8_t>(size);
        std::copy_n(rgb.begin() + static_cast<std::ptrdiff_t>(done), size,
                    p.begin() + kDdpHeaderSize);
        packets.push_back(std::move(p));
        done += size;
    } while (done < rgb.size());
    return packets;
}

}  // namespace orbilux
