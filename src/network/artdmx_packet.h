// SPDX-License-Identifier: GPL-3.0-or-later
// The Art-Net 4 ArtDmx packet. Pure: no I/O.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "model/network_output.h"  // kDmxSlots

namespace orbilux {

inline constexpr uint16_t kArtNetPort = 6454;
inline constexpr int kArtNetMaxPortAddress = 32767;  // 15 bits: net 0..127, sub-net and universe
inline constexpr size_t kArtDmxHeaderSize = 18;

// The sequence after `s`: 1..255, then 1 again (0 means "no sequence" to a receiver).
uint8_t NextArtNetSequence(uint8_t s);

// `slots` (at most 512; more are cut) padded to an even length of at least 2.
std::vector<uint8_t> EncodeArtDmx(uint8_t sequence, uint16_t port_address,
                                  std::span<const uint8_t> slots);

}  // namespace orbilux
