// SPDX-License-Identifier: GPL-3.0-or-later
// DDP (the Distributed Display Protocol WLED listens on): RGB pixel data in packets of at most
// 1440 data bytes, each with its byte offset, the push flag on the last. Pure: no I/O.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace orbilux {

inline constexpr uint16_t kDdpPort = 4048;
inline constexpr size_t kDdpHeaderSize = 10;
inline constexpr size_t kDdpMaxData = 1440;  // bytes per packet: 480 RGB pixels

// The sequence after `s`: 1..15, then 1 again (0 means "no sequence").
uint8_t NextDdpSequence(uint8_t s);

// `rgb` (three bytes a pixel) placed at byte offset `offset` of the receiver's pixel buffer,
// split into packets of at most 1440 bytes. All packets of one frame carry `sequence`.
std::vector<std::vector<uint8_t>> EncodeDdp(uint8_t sequence, uint32_t offset,
                                            std::span<const uint8_t> rgb);

}  // namespace orbilux
