// SPDX-License-Identifier: GPL-3.0-or-later
// The three encoders against byte tables written from the protocol documents.
#include <gtest/gtest.h>

#include <numeric>

#include "model/net_protocol.h"

#include "network/artdmx_packet.h"
#include "network/ddp_packet.h"
#include "network/e131_packet.h"
#include "network/multicast_destination.h"
#include "network/net_sinks.h"

namespace orbilux {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Slice(const Bytes& p, size_t from, size_t count) {
    return Bytes(p.begin() + static_cast<std::ptrdiff_t>(from),
                 p.begin() + static_cast<std::ptrdiff_t>(from + count));
}

Cid TestCid() {
    Cid c;
    std::iota(c.begin(), c.end(), uint8_t{0xA0});
    return c;
}

TEST(E131Packet, HeaderOfAFullUniverse) {
    E131Header h;
    h.cid = TestCid();
    h.source_name = "Orbilux";
    h.sequence = 7;
    h.universe = 1;
    Bytes slots(512, 0);
    slots[0] = 255;
    slots[511] = 9;
    const Bytes p = EncodeE131(h, slots);
    ASSERT_EQ(p.size(), 638u);
    const Bytes root = {0x00, 0x10, 0x00, 0x00, 'A',  'S',  'C',  '-',  'E',  '1',  '.',
                        '1',  '7',  0x00, 0x00, 0x00, 0x72, 0x6E, 0x00, 0x00, 0x00, 0x04};
    EXPECT_EQ(Slice(p, 0, 22), root);
    EXPECT_EQ(Slice(p, 22, 16), Bytes(h.cid.begin(), h.cid.end()));
    const Bytes framing = {0x72, 0x58, 0x00, 0x00, 0x00, 0x02};
    EXPECT_EQ(Slice(p, 38, 6), framing);
    Bytes name(64, 0);
    std::string_view orb = "Orbilux";
    std::copy(orb.begin(), orb.end(), name.begin());
    EXPECT_EQ(Slice(p, 44, 64), name);
    // priority, sync address, sequence, options, universe
    const Bytes tail = {100, 0x00, 0x00, 7, 0x00, 0x00, 0x01};
    EXPECT_EQ(Slice(p, 108, 7), tail);
    const Bytes dmp = {0x72, 0x0B, 0x02, 0xA1, 0x00, 0x00, 0x00, 0x01, 0x02, 0x01, 0x00};
    EXPECT_EQ(Slice(p, 115, 11), dmp);
    EXPECT_EQ(p[126], 255);  // slot 1
    EXPECT_EQ(p[637], 9);    // slot 512
}

TEST(E131Packet, FieldsAtTheirEdges) {
    struct Case {
        const char* what;
        uint8_t sequence;
        uint16_t universe;
        bool terminated;
        size_t slots;
        Bytes at_111;   // sequence, options, universe high, low
        Bytes lengths;  // root, framing, DMP flags and length; property value count
    };
    const Case cases[] = {
        {"sequence 255, last universe",
         255,
         63999,
         false,
         512,
         {255, 0x00, 0xF9, 0xFF},
         {0x72, 0x6E, 0x72, 0x58, 0x72, 0x0B, 0x02, 0x01}},
        {"terminated stream",
         0,
         1,
         true,
         512,
         {0, 0x40, 0x00, 0x01},
         {0x72, 0x6E, 0x72, 0x58, 0x72, 0x0B, 0x02, 0x01}},
        {"18 slots: every length follows",
         3,
         256,
         false,
         18,
         {3, 0x00, 0x01, 0x00},
         {0x70, 0x80, 0x70, 0x6A, 0x70, 0x1D, 0x00, 0x13}},
        {"more than 512 slots are cut",
         1,
         2,
         false,
         600,
         {1, 0x00, 0x00, 0x02},
         {0x72, 0x6E, 0x72, 0x58, 0x72, 0x0B, 0x02, 0x01}},
    };
    for (const Case& c : cases) {
        E131Header h;
        h.sequence = c.sequence;
        h.universe = c.universe;
        h.stream_terminated = c.terminated;
        const Bytes p = EncodeE131(h, Bytes(c.slots, 1));
        EXPECT_EQ(Slice(p, 111, 4), c.at_111) << c.what;
        const Bytes lengths = {p[16], p[17], p[38], p[39], p[115], p[116], p[123], p[124]};
        EXPECT_EQ(lengths, c.lengths) << c.what;
        EXPECT_EQ(p.size(), 126 + std::min<size_t>(c.slots, 512)) << c.what;
    }
}

TEST(E131Packet, LongSourceNameKeepsItsEndingZero) {
    E131Header h;
    const std::string name(80, 'x');
    h.source_name = name;
    const Bytes p = EncodeE131(h, Bytes(512, 0));
    EXPECT_EQ(Slice(p, 44, 63), Bytes(63, 'x'));
    EXPECT_EQ(p[107], 0);
    EXPECT_EQ(p[108], 100);
}

TEST(E131Packet, MulticastGroupOfUniverse) {
    EXPECT_EQ(E131MulticastGroup(1), (std::array<uint8_t, 4>{239, 255, 0, 1}));
    EXPECT_EQ(E131MulticastGroup(63999), (std::array<uint8_t, 4>{239, 255, 0xF9, 0xFF}));
}

// One rule for sACN and sound sync: Host when given, else the protocol's group; a multicast
// address either way goes out as multicast by Interface with TTL hops, any other host as unicast
// (without them).
TEST(MulticastDestination, AGroupInHostOrByDefaultIsMulticastForEveryProtocol) {
    const struct {
        const char* host;
        const char* to;
        bool multicast;
    } cases[] = {
        {"", "239.255.0.1", true},
        {"239.255.0.7", "239.255.0.7", true},
        {"224.0.0.200", "224.0.0.200", true},
        {"192.0.2.7", "192.0.2.7", false},
        {"240.0.0.1", "240.0.0.1", false},
        {"239.1.2", "239.1.2", false},
        {"239.1.2.3.4", "239.1.2.3.4", false},
        {"239.1.2.300", "239.1.2.300", false},
        {"239.example", "239.example", false},
        {"wled.local", "wled.local", false},
    };
    for (const NetProtocolSpec* spec : {&kSacnProtocol, &kSoundSyncProtocol}) {
        for (const auto& c : cases) {
            NetworkOutputConfig config = DefaultConfig(*spec);
            config.host = c.host;
            SetKeyNumber(config, kTtlKey, 4);
            SetKeyText(config, kInterfaceKey, "veth1");
            const Destination to = HostOrGroup(config, "239.255.0.1");
            const std::string what = std::string(spec->protocol.Name()) + " " + c.host;
            EXPECT_EQ(to.host, c.to) << what;
            EXPECT_EQ(to.port, config.port) << what;
            EXPECT_EQ(to.multicast, c.multicast) << what;
            EXPECT_EQ(to.multicast_ttl, c.multicast ? 4 : 1) << what;
            EXPECT_EQ(to.interface_name, c.multicast ? "veth1" : "") << what;
        }
    }
    EXPECT_EQ(AddressText(E131MulticastGroup(63999)), "239.255.249.255");
}

// sACN's discovery hook: one page per interface, listing only the universes that leave by it
// (ascending, each once, whatever the outputs' destinations), at the highest TTL of that
// interface's outputs; nothing without outputs. The other protocols announce nothing.
TEST(E131Packet, DiscoveryHookAnnouncesEachInterfacesUniversesOnce) {
    const DiscoveryHook* hook = FindSinkKind(NetProtocol::Sacn)->discovery;
    ASSERT_NE(hook, nullptr);
    EXPECT_EQ(hook->period, std::chrono::seconds(10));
    EXPECT_EQ(hook->group, (Destination{"239.255.250.214", 5568, true, 1, ""}));
    const auto out = [](int universe, int ttl, std::string host = {}) {
        NetworkOutputConfig c = DefaultConfig(kSacnProtocol);
        c.universe = universe;
        c.host = std::move(host);
        if (ttl != 0) {
            SetKeyNumber(c, kTtlKey, ttl);
        }
        return c;
    };
    const std::vector<Announced> outputs = {
        {out(34, 0), "veth2"},
        {out(31, 7), "veth1"},
        {out(30, 0, "192.0.2.5"), "veth1"},  // unicast: listed where it leaves
        {out(31, 1), "veth1"},               // the same universe again, a lower TTL
        {out(30, 3), "veth2"},
    };
    const auto got = hook->announce(outputs, TestCid(), "Orbilux");
    ASSERT_EQ(got.size(), 2u);
    const uint16_t one[] = {30, 31};
    const uint16_t two[] = {30, 34};
    EXPECT_EQ(got[0].to, (Destination{"239.255.250.214", 5568, true, 7, "veth1"}));
    EXPECT_EQ(got[0].datagrams, EncodeE131Discovery(TestCid(), "Orbilux", one));
    EXPECT_EQ(got[1].to, (Destination{"239.255.250.214", 5568, true, 3, "veth2"}));
    EXPECT_EQ(got[1].datagrams, EncodeE131Discovery(TestCid(), "Orbilux", two));
    EXPECT_TRUE(hook->announce({}, TestCid(), "Orbilux").empty());
    for (const NetProtocolSpec* spec : NetProtocols()) {
        if (spec != &kSacnProtocol) {
            EXPECT_EQ(FindSinkKind(spec->protocol)->discovery, nullptr) << spec->protocol.Name();
        }
    }
}

TEST(E131Packet, DiscoveryPagesOf512Universes) {
    struct Case {
        size_t universes;
        std::vector<size_t> per_page;
    };
    const Case cases[] = {
        {0, {0}}, {1, {1}}, {512, {512}}, {513, {512, 1}}, {1100, {512, 512, 76}}};
    for (const Case& c : cases) {
        std::vector<uint16_t> list(c.universes);
        std::iota(list.begin(), list.end(), uint16_t{3});
        const auto pages = EncodeE131Discovery(TestCid(), "Orbilux on pc", list);
        ASSERT_EQ(pages.size(), c.per_page.size()) << c.universes;
        uint16_t next = 3;
        for (size_t page = 0; page < pages.size(); ++page) {
            const Bytes& p = pages[page];
            const size_t n = c.per_page[page];
            ASSERT_EQ(p.size(), 120 + 2 * n);
            EXPECT_EQ(Slice(p, 0, 16), (Bytes{0x00, 0x10, 0x00, 0x00, 'A', 'S', 'C', '-', 'E', '1',
                                              '.', '1', '7', 0, 0, 0}));
            const auto len = [&](size_t at) { return 0x7000 | (p.size() - at); };
            EXPECT_EQ(p[16] << 8 | p[17], len(16));
            EXPECT_EQ(Slice(p, 18, 4), (Bytes{0, 0, 0, 8})) << "root: extended";
            const Cid cid = TestCid();  // one object: begin and end of two temporaries are no range
            EXPECT_EQ(Slice(p, 22, 16), Slice(Bytes(cid.begin(), cid.end()), 0, 16));
            EXPECT_EQ(p[38] << 8 | p[39], len(38));
            EXPECT_EQ(Slice(p, 40, 4), (Bytes{0, 0, 0, 2})) << "framing: discovery";
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(&p[44])), "Orbilux on pc");
            EXPECT_EQ(Slice(p, 108, 4), (Bytes{0, 0, 0, 0})) << "reserved";
            EXPECT_EQ(p[112] << 8 | p[113], len(112));
            EXPECT_EQ(Slice(p, 114, 4), (Bytes{0, 0, 0, 1})) << "universe list";
            EXPECT_EQ(p[118], page);
            EXPECT_EQ(p[119], pages.size() - 1);
            for (size_t i = 0; i < n; ++i, ++next) {
                ASSERT_EQ(p[120 + 2 * i] << 8 | p[121 + 2 * i], next) << page << " " << i;
            }
        }
        EXPECT_EQ(next, 3 + c.universes);
    }
}

TEST(E131Packet, SourceNamesCutOnACharacterBoundary) {
    const std::string two = "\xC3\xA9";        // é
    const std::string three = "\xE2\x82\xAC";  // €
    struct Case {
        std::string in;
        size_t bytes;
        std::string out;
    };
    const Case cases[] = {
        {"abc", 3, "abc"},
        {"abcd", 3, "abc"},
        {"ab" + two, 3, "ab"},
        {"a" + two, 3, "a" + two},
        {three + "x", 2, ""},
        {three + "x", 3, three},
        {std::string(70, 'x'), 63, std::string(63, 'x')},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CutUtf8(c.in, c.bytes), c.out) << c.in << " " << c.bytes;
    }
    EXPECT_EQ(DefaultSourceName("studio"), "Orbilux on studio");
    EXPECT_EQ(DefaultSourceName(std::string(80, 'h')).size(), 63u);
}

TEST(ArtDmxPacket, HeaderAndPortAddressEdges) {
    struct Case {
        const char* what;
        uint8_t sequence;
        uint16_t port_address;
        size_t slots;
        Bytes at_12;  // sequence, physical, SubUni, Net, length high, low
    };
    const Case cases[] = {
        {"port-address 0", 1, 0, 512, {1, 0, 0x00, 0x00, 0x02, 0x00}},
        {"sub-net and universe in the low byte", 2, 0x00FF, 512, {2, 0, 0xFF, 0x00, 0x02, 0x00}},
        {"net in the high byte", 255, 0x0100, 512, {255, 0, 0x00, 0x01, 0x02, 0x00}},
        {"highest port-address", 9, 32767, 512, {9, 0, 0xFF, 0x7F, 0x02, 0x00}},
        {"bit 15 never reaches Net", 9, 0x8001, 512, {9, 0, 0x01, 0x00, 0x02, 0x00}},
        {"odd count padded to even", 3, 5, 17, {3, 0, 0x05, 0x00, 0x00, 0x12}},
        {"no slots: length 2", 3, 5, 0, {3, 0, 0x05, 0x00, 0x00, 0x02}},
    };
    for (const Case& c : cases) {
        const Bytes p = EncodeArtDmx(c.sequence, c.port_address, Bytes(c.slots, 7));
        const Bytes head = {'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x50, 0, 14};
        EXPECT_EQ(Slice(p, 0, 12), head) << c.what;
        EXPECT_EQ(Slice(p, 12, 6), c.at_12) << c.what;
        const size_t length = static_cast<size_t>(p[16] << 8 | p[17]);
        ASSERT_EQ(p.size(), 18 + length) << c.what;
        for (size_t i = 0; i < length; ++i) {
            EXPECT_EQ(p[18 + i], i < c.slots ? 7 : 0) << c.what << " slot " << i + 1;
        }
    }
}

TEST(ArtDmxPacket, SequenceRunsOneTo255) {
    EXPECT_EQ(NextArtNetSequence(0), 1);
    EXPECT_EQ(NextArtNetSequence(1), 2);
    EXPECT_EQ(NextArtNetSequence(254), 255);
    EXPECT_EQ(NextArtNetSequence(255), 1);
}

TEST(DdpPacket, OnePacketFrame) {
    const Bytes rgb = {1, 2, 3, 4, 5, 6};
    const auto packets = EncodeDdp(5, 0, rgb);
    ASSERT_EQ(packets.size(), 1u);
    const Bytes want = {0x41, 5, 0x0B, 1, 0, 0, 0, 0, 0, 6, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(packets[0], want);
}

TEST(DdpPacket, LongStripSplitsAt1440Bytes) {
    struct Case {
        const char* what;
        size_t bytes;
        uint32_t offset;
        std::vector<std::pair<uint32_t, size_t>> parts;  // offset, length
    };
    const Case cases[] = {
        {"exactly one packet", 1440, 0, {{0, 1440}}},
        {"one byte over", 1441, 0, {{0, 1440}, {1440, 1}}},
        {"18 x 300 LEDs",
         16200,
         0,
         {{0, 1440},
          {1440, 1440},
          {2880, 1440},
          {4320, 1440},
          {5760, 1440},
          {7200, 1440},
          {8640, 1440},
          {10080, 1440},
          {11520, 1440},
          {12960, 1440},
          {14400, 1440},
          {15840, 360}}},
        {"from pixel 100", 2000, 300, {{300, 1440}, {1740, 560}}},
        {"offset above 16 bits", 3, 0x01020304, {{0x01020304, 3}}},
    };
    for (const Case& c : cases) {
        Bytes rgb(c.bytes);
        for (size_t i = 0; i < rgb.size(); ++i) {
            rgb[i] = static_cast<uint8_t>(i * 7);
        }
        const auto packets = EncodeDdp(15, c.offset, rgb);
        ASSERT_EQ(packets.size(), c.parts.size()) << c.what;
        size_t done = 0;
        for (size_t k = 0; k < packets.size(); ++k) {
            const Bytes& p = packets[k];
            const auto [off, len] = c.parts[k];
            const bool last = k + 1 == packets.size();
            const Bytes head = {static_cast<uint8_t>(last ? 0x41 : 0x40),
                                15,
                                0x0B,
                                1,
                                static_cast<uint8_t>(off >> 24),
                                static_cast<uint8_t>(off >> 16),
                                static_cast<uint8_t>(off >> 8),
                                static_cast<uint8_t>(off),
                                static_cast<uint8_t>(len >> 8),
                                static_cast<uint8_t>(len)};
            EXPECT_EQ(Slice(p, 0, 10), head) << c.what << " packet " << k;
            ASSERT_EQ(p.size(), 10 + len) << c.what;
            EXPECT_EQ(Slice(p, 10, len), Slice(rgb, done, len)) << c.what << " packet " << k;
            done += len;
        }
    }
}

TEST(DdpPacket, SequenceRunsOneTo15) {
    EXPECT_EQ(NextDdpSequence(0), 1);
    EXPECT_EQ(NextDdpSequence(14), 15);
    EXPECT_EQ(NextDdpSequence(15), 1);
}

}  // namespace
}  // namespace orbilux
