// SPDX-License-Identifier: GPL-3.0-or-later
// Which found lights the dialog's rows already drive, and what Add makes of a choice.
#include "model/found_lights.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orbilux {
namespace {

// Fields not passed here keep the struct's own defaults, and the universe stays 0 unless a case
// names one.
NetworkOutputConfig Row(NetProtocol protocol, const std::string& host, int universe = 0) {
    NetworkOutputConfig c;
    c.protocol = protocol;
    c.host = host;
    c.universe = universe;
    return c;
}

// The last value is the light's universe. The strip and the node differ in protocol, address and
// universe, so a row that drives one cannot match the other by accident.
const FoundLight kStrip{NetProtocol::Ddp, "192.0.2.2", "Kitchen", "0.14.4", 60, 0};
const FoundLight kNode{NetProtocol::ArtNet, "192.0.2.3", "Stage-DMX", "", 0, 7};

TEST(FoundLights, ARowDrivesTheLightAtItsHostByAnyProtocol) {
    struct Case {
        NetworkOutputConfig row;
        FoundLight light;
        bool drives;
        const char* why;
    };
    // The host has to match whole once outer spaces are gone. The universe decides only when row
    // and light are both Art-Net: rows for sACN universe 1 and for DDP still drive the node found
    // on universe 7, while an Art-Net row for universe 8 does not.
    const Case cases[] = {
        {Row(NetProtocol::Ddp, "192.0.2.2"), kStrip, true, "the same strip"},
        {Row(NetProtocol::Ddp, " 192.0.2.2 "), kStrip, true, "spaces around the host"},
        {Row(NetProtocol::Ddp, "192.0.2.20"), kStrip, false, "a longer address"},
        {Row(NetProtocol::Ddp, "192.0.2"), kStrip, false, "a shorter address"},
        {Row(NetProtocol::ArtNet, "192.0.2.2", 3), kStrip, true, "the strip driven by Art-Net"},
        {Row(NetProtocol::Sacn, "192.0.2.3", 1), kNode, true, "the node driven by sACN"},
        {Row(NetProtocol::Ddp, "192.0.2.3"), kNode, true, "the node driven by DDP"},
        {Row(NetProtocol::ArtNet, "192.0.2.3", 7), kNode, true, "the node's own universe"},
        {Row(NetProtocol::ArtNet, "192.0.2.3", 8), kNode, false, "another port of the node"},
        {Row(NetProtocol::SoundSync, "192.0.2.2"), kStrip, false, "sound only"},
        {Row(NetProtocol::Sacn, ""), kNode, false, "multicast names no host"},
        {Row(NetProtocol::Ddp, ""), {NetProtocol::Ddp, "", "", "", 0, 0}, false, "no host at all"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Drives(c.row, c.light), c.drives) << c.why;
    }
    FoundLight named = kStrip;
    named.address = "WLED-Kitchen.local";
    EXPECT_TRUE(Drives(Row(NetProtocol::Ddp, "wled-kitchen.LOCAL"), named)) << "names in any case";
    EXPECT_TRUE(
        Listed(kNode, {Row(NetProtocol::Ddp, "192.0.2.2"), Row(NetProtocol::Sacn, "192.0.2.3")}));
    EXPECT_FALSE(Listed(kNode, {Row(NetProtocol::Ddp, "192.0.2.2")}));
}

TEST(FoundLights, AddMakesOneRowALightAndNoneForOneAlreadyThere) {
    // The strip answered twice (two interfaces) and also as an Art-Net node; the node has two
    // ports.
    FoundLight strip_as_node = kStrip;
    // Only the protocol differs from kStrip. The shared address is what must mark both as one
    // device.
    strip_as_node.protocol = NetProtocol::ArtNet;
    FoundLight second_port = kNode;
    second_port.universe = 8;
    // The cases choose by position in this list: 0 and 1 are the same strip, 2 is that strip as an
    // Art-Net node, 3 and 4 are the node's universes 7 and 8.
    const std::vector<FoundLight> found = {kStrip, kStrip, strip_as_node, kNode, second_port};

    struct Case {
        std::vector<size_t> chosen;
        std::vector<NetworkOutputConfig> listed;
        // The universe also tells which answer a row came from: the strip found by DDP gives 1,
        // the same strip found as Art-Net gives 0.
        std::vector<std::pair<std::string, int>> added;  // host and universe of each new row
        const char* why;
    };
    // New rows follow the order of the choice. With 2 chosen before 0 the strip's row has universe
    // 0, so it was made from the Art-Net answer and the later DDP one was dropped.
    const Case cases[] = {
        {{0, 1, 2, 3, 4},
         {},
         {{"192.0.2.2", 1}, {"192.0.2.3", 7}, {"192.0.2.3", 8}},
         "each light once, each node port once"},
        {{2, 0}, {}, {{"192.0.2.2", 0}}, "the first chosen of one device's answers wins"},
        {{0, 3}, {Row(NetProtocol::Ddp, "192.0.2.2")}, {{"192.0.2.3", 7}}, "the strip is there"},
        {{3, 4},
         {Row(NetProtocol::ArtNet, "192.0.2.3", 8)},
         {{"192.0.2.3", 7}},
         "the other port is there"},
        {{0},
         {Row(NetProtocol::SoundSync, "192.0.2.2")},
         {{"192.0.2.2", 1}},
         "a sound-sync row lights nothing"},
        {{9, 3}, {}, {{"192.0.2.3", 7}}, "an index past the list"},
        {{}, {}, {}, "nothing chosen"},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, int>> added;
        for (const NetworkOutputConfig& row : EntriesToAdd(found, c.chosen, c.listed)) {
            added.emplace_back(row.host, row.universe);
        }
        EXPECT_EQ(added, c.added) << c.why;
    }
    const std::vector<NetworkOutputConfig> rows = EntriesToAdd(found, {0, 3}, {});
    // The size is asserted because the next lines index both rows.
    ASSERT_EQ(rows.size(), 2u);
    // The table compares only host and universe. Here the whole entry must equal what ConfigFor
    // makes of the light.
    EXPECT_EQ(rows[0], ConfigFor(kStrip));
    EXPECT_EQ(rows[1], ConfigFor(kNode));
}

}  // namespace
}  // namespace orbilux
