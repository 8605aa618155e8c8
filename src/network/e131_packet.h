// SPDX-License-Identifier: GPL-3.0-or-later
// The E1.31 (sACN) data packet: root, framing and DMP layers around one universe of DMX slots.
// Pure: no I/O.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/network_output.h"  // kDmxSlots

namespace orbilux {

inline constexpr uint16_t kE131Port = 5568;
inline constexpr int kE131MinUniverse = 1;
inline constexpr int kE131MaxUniverse = 63999;
inline constexpr uint8_t kE131DefaultPriority = 100;  // 0..200
inline constexpr size_t kE131HeaderSize = 126;        // up to and including the start code

using Cid = std::array<uint8_t, 16>;  // the sender's component id, made once and kept

struct E131Header {
    Cid cid{};
    std::string_view source_name;  // UTF-8; cut to 63 bytes, the field ends with a zero
    uint8_t priority = kE131DefaultPriority;
    uint8_t sequence = 0;  // per universe, wraps 255 -> 0
    uint16_t universe = kE131MinUniverse;
    bool stream_terminated = false;  // the last packets of a stream
};

// One data packet carrying start code 0 and `slots` (at most 512; more are cut).
std::vector<uint8_t> EncodeE131(const E131Header& header, std::span<const uint8_t> slots);

inline constexpr size_t kE131SourceNameBytes = 63;

// Universe discovery: the universes a source sends, every 10 s, to this universe's group.
inline constexpr uint16_t kE131DiscoveryUniverse = 64214;  // group 239.255.250.214
inline constexpr size_t kE131UniversesPerPage = 512;
inline constexpr size_t kE131DiscoveryHeaderSize = 120;  // up to the list of universes

// The discovery packets listing `universes` (ascending, each once), 512 to a page, pages
// numbered from 0 with the last page's number in each; one empty page for none.
std::vector<std::vector<uint8_t>> EncodeE131Discovery(
    const Cid& cid, std::string_view source_name,
    std::span<const uint16_t> universes);  // the field's 64 bytes end with a zero

// `name` (UTF-8) cut to at most `bytes` bytes, never inside a character.
std::string CutUtf8(std::string_view name, size_t bytes);
// The program's source name unless network.dat gives one: "Orbilux on " and the host name (or
// "Orbilux" without one), cut to the field.
std::string DefaultSourceName(std::string_view host_name);

// The multicast group of a universe: 239.255.hi.lo.
std::array<uint8_t, 4> E131MulticastGroup(uint16_t universe);

}  // namespace orbilux
