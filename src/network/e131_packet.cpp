#include "network/e131_packet.h"

#include <algorithm>

namespace orbilux {
namespace {

constexpr uint32_t kVectorRootData = 0x00000004;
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

}  // namespace

std::vector<uint8_t> EncodeE131(const E131Header& h, std::span<const uint8_t> slots) {
    const size_t count = std::min(slots.size(), kDmxSlots);
    std::vector<uint8_t> p(kE131HeaderSize + count, 0);
    Put16(p, 0, 0x0010);  // preamble size; post-amble 0
    static constexpr char kAcnId[12] = {'A', 'S', 'C', '-', 'E', '1', '.', '1', '7', 0, 0, 0};
    std::copy(std::begin(kAcnId), std::end(kAcnId), p.begin() + 4);
    PutFlagsAndLength(p, kRootFlagsAt);
    Put32(p, 18, kVectorRootData);
    std::copy(h.cid.begin(), h.cid.end(), p.begin() + 22);

    PutFlagsAndLength(p, kFramingAt);
    Put32(p, 40, kVectorFramingData);
    const size_t name_size = std::min(h.source_name.size(), kSourceNameSize - 1);
    std::copy_n(h.source_name.begin(), name_size, p.begin() + 44);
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

std::array<uint8_t, 4> E131MulticastGroup(uint16_t universe) {
    return {239, 255, static_cast<uint8_t>(universe >> 8), static_cast<uint8_t>(universe)};
}

}  // namespace orbilux
