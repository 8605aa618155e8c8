// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/e131_packet.h"

#include <algorithm>

namespace orbilux {
namespace {

constexpr uint32_t kVectorRootData = 0x00000004;
constexpr uint32_t kVectorRootExtended = 0x00000008;
constexpr uint32_t kVectorFramingDiscovery = 0x00000002;
constexpr uint32_t kVectorDiscoveryUniverseList = 0x00000001;
constexpr size_t kDiscoveryAt = 112;
constexpr uint32_t kVectorFramingData = 0x00000002;
constexpr uint8_t kVectorDmpSetProperty = 0x02;
constexpr uint8_t kDmpAddressAndDataType = 0xA1;
constexpr uint8_t kOptionStreamTerminated = 0x40;
constexpr size_t kRootFlagsAt = 16;
constexpr size_t kFramingAt = 38;
constexpr size_t kDmpAt = 115;
constexpr size_t kSourceNameSize = 64;

void Put16(std::vector<uint8_t>& p, size_t at, uint32_t v) {
    p[at] = static_cast<uint8_t>(v >> 8);
    p[at + 1] = static_cast<uint8_t>(v);
}

void Put32(std::vector<uint8_t>& p, size_t at, uint32_t v) {
    Put16(p, at, v >> 16);
    Put16(p, at + 2, v & 0xFFFF);
}

// Flags 0x7 in the high nibble, then the length of the layer from its first byte to the end.
void PutFlagsAndLength(std::vector<uint8_t>& p, size_t at) {
    Put16(p, at, 0x7000 | static_cast<uint32_t>(p.size() - at));
}

// The root layer and the framing layer's vector and source name, common to every packet.
void PutRootAndName(std::vector<uint8_t>& p, uint32_t root_vector, const Cid& cid,
                    uint32_t framing_vector, std::string_view source_name) {
    Put16(p, 0, 0x0010);  // preamble size; post-amble 0
    static constexpr char kAcnId[12] = {'A', 'S', 'C', '-', 'E', '1', '.', '1', '7', 0, 0, 0};
    std::copy(std::begin(kAcnId), std::end(kAcnId), p.begin() + 4);
    PutFlagsAndLength(p, kRootFlagsAt);
    Put32(p, 18, root_vector);
    std::copy(cid.begin(), cid.end(), p.begin() + 22);
    PutFlagsAndLength(p, kFramingAt);
    Put32(p, 40, framing_vector);
    const size_t name_size = std::min(source_name.size(), kSourceNameSize - 1);
    std::copy_n(source_name.begin(), name_size, p.begin() + 44);
}

}  // namespace

std::vector<uint8_t> EncodeE131(const E131Header& h, std::span<const uint8_t> slots) {
    const size_t count = std::min(slots.size(), kDmxSlots);
    std::vector<uint8_t> p(kE131HeaderSize + count, 0);
    PutRootAndName(p, kVectorRootData, h.cid, kVectorFramingData, h.source_name);
    p[108] = h.priority;
    // 109..110: synchronisation address 0 (no sync)
    p[111] = h.sequence;
    p[112] = h.stream_terminated ? kOptionStreamTerminated : 0;
    Put16(p, 113, h.universe);

    PutFlagsAndLength(p, kDmpAt);
    p[117] = kVectorDmpSetProperty;
    p[118] = kDmpAddressAndDataType;
    // 119..120: first property address 0
    Put16(p, 121, 1);  // address increment
    Put16(p, 123, static_cast<uint32_t>(count + 1));
    // 125: start code 0
    std::copy_n(slots.begin(), count, p.begin() + kE131HeaderSize);
    return p;
}

std::string CutUtf8(std::string_view name, size_t bytes) {
    if (name.size() <= bytes) {
        return std::string(name);
    }
    size_t end = bytes;
    // Back over continuation bytes (10xxxxxx) to the start of the character cut in two.
    while (end > 0 && (static_cast<uint8_t>(name[end]) & 0xC0) == 0x80) {
        --end;
    }
    return std::string(name.substr(0, end));
}

std::string DefaultSourceName(std::string_view host_name) {
    if (host_name.empty()) {
        return "Orbilux";
    }
    return CutUtf8("Orbilux on " + std::string(host_name), kE131SourceNameBytes);
}

std::vector<std::vector<uint8_t>> EncodeE131Discovery(const Cid& cid, std::string_view source_name,
                                                      std::span<const uint16_t> universes) {
    const size_t pages =
        std::max<size_t>(1, (universes.size() + kE131UniversesPerPage - 1) / kE131UniversesPerPage);
    std::vector<std::vector<uint8_t>> out;
    for (size_t page = 0; page < pages; ++page) {
        const size_t first = page * kE131UniversesPerPage;
        const size_t count = std::min(kE131UniversesPerPage, universes.size() - first);
        std::vector<uint8_t> p(kE131DiscoveryHeaderSize + 2 * count, 0);
        PutRootAndName(p, kVectorRootExtended, cid, kVectorFramingDiscovery, source_name);
        // 108..111: reserved
        PutFlagsAndLength(p, kDiscoveryAt);
        Put32(p, kDiscoveryAt + 2, kVectorDiscoveryUniverseList);
        p[kDiscoveryAt + 6] = static_cast<uint8_t>(page);
        p[kDiscoveryAt + 7] = static_cast<uint8_t>(pages - 1);
        for (size_t i = 0; i < count; ++i) {
            Put16(p, kE131DiscoveryHeaderSize + 2 * i, universes[first + i]);
        }
        out.push_back(std::move(p));
    }
    return out;
}

std::array<uint8_t, 4> E131MulticastGroup(uint16_t universe) {
    return {239, 255, static_cast<uint8_t>(universe >> 8), static_cast<uint8_t>(universe)};
}

}  // namespace orbilux
