// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/network_file.h"

#include <gtest/gtest.h>

#include "model/net_protocol.h"

#include "support/real_files.h"
#include "support/temp_folder.h"

namespace orbilux {
namespace {

using test_support::ReadBytes;
using test_support::RealFiles;
using test_support::TempFolder;
using test_support::WriteBytes;

std::vector<NetworkOutputConfig> Read(const std::string& text) {
    TempFolder dir{TempFolder::Cwd::Enter};
    WriteBytes("network.dat", text);
    PrefFile f{RealFiles()};
    EXPECT_TRUE(f.Open("network.dat"));
    return ReadNetworkOutputs(f);
}

TEST(NetworkFile, DefaultsPerProtocolInFileOrder) {
    const auto outs = Read(
        "CID = 00112233445566778899aabbccddeeff\r\n"
        "[Output b]\r\nProtocol = art-net\r\nHost = 192.0.2.4\r\n"
        "[Other]\r\nProtocol = DDP\r\n"
        "[output a]\r\nprotocol = sACN\r\n"
        "[OutputX]\r\nProtocol = DDP\r\nHost = wled.local\r\n"
        "[Output4]\r\nProtocol = OLA\r\nUniverse = 3\r\nLayout = RGB\r\nEnabled = 0\r\n");
    ASSERT_EQ(outs.size(), 4u);
    struct Want {
        NetProtocol protocol;
        std::string host;
        int port, universe, start;
        SlotLayout layout;
        bool enabled;
    };
    const Want want[] = {
        {NetProtocol::ArtNet, "192.0.2.4", 6454, 0, 1, SlotLayout::Dimmer, true},
        {NetProtocol::Sacn, "", 5568, 1, 1, SlotLayout::Dimmer, true},
        {NetProtocol::Ddp, "wled.local", 4048, 1, 0, SlotLayout::Dimmer, true},
        {NetProtocol::Ola, "", 9010, 3, 1, SlotLayout::Rgb, false},
    };
    for (size_t i = 0; i < outs.size(); ++i) {
        EXPECT_EQ(outs[i].protocol, want[i].protocol) << i;
        EXPECT_EQ(outs[i].host, want[i].host) << i;
        EXPECT_EQ(outs[i].port, want[i].port) << i;
        EXPECT_EQ(outs[i].universe, want[i].universe) << i;
        EXPECT_EQ(outs[i].start, want[i].start) << i;
        EXPECT_EQ(outs[i].layout, want[i].layout) << i;
        EXPECT_EQ(outs[i].pixels, 1) << i;
        EXPECT_EQ(outs[i].enabled, want[i].enabled) << i;
        EXPECT_EQ(CheckConfig(outs[i]), ConfigProblem::None) << i;
    }
}

TEST(NetworkFile, BadEntriesAndTheirReasons) {
    struct Case {
        const char* lines;
        ConfigProblem problem;
    };
    const Case cases[] = {
        {"Protocol = DMX", ConfigProblem::UnknownProtocol},
        {"Protocol =", ConfigProblem::UnknownProtocol},
        {"Protocol = sACN\r\nUniverse = 0", ConfigProblem::UniverseOutOfRange},
        {"Protocol = sACN\r\nUniverse = 64000", ConfigProblem::UniverseOutOfRange},
        {"Protocol = sACN\r\nUniverse = 63999", ConfigProblem::None},
        {"Protocol = Art-Net\r\nHost = h\r\nUniverse = 32768", ConfigProblem::UniverseOutOfRange},
        {"Protocol = Art-Net\r\nHost = h\r\nUniverse = 32767", ConfigProblem::None},
        {"Protocol = Art-Net", ConfigProblem::HostMissing},
        {"Protocol = DDP", ConfigProblem::HostMissing},
        {"Protocol = sACN\r\nStart = 0", ConfigProblem::StartOutOfRange},
        {"Protocol = sACN\r\nStart = 513", ConfigProblem::StartOutOfRange},
        {"Protocol = sACN\r\nStart = 495", ConfigProblem::None},
        {"Protocol = sACN\r\nStart = 496", ConfigProblem::ChannelsDoNotFit},
        {"Protocol = sACN\r\nStart = 459\r\nLayout = rgb", ConfigProblem::None},
        {"Protocol = sACN\r\nStart = 460\r\nLayout = rgb", ConfigProblem::ChannelsDoNotFit},
        {"Protocol = sACN\r\nLayout = rgbw", ConfigProblem::UnknownLayout},
        {"Protocol = sACN\r\nPort = 0", ConfigProblem::PortOutOfRange},
        {"Protocol = sACN\r\nPort = 65536", ConfigProblem::PortOutOfRange},
        {"Protocol = sACN\r\nPort = many", ConfigProblem::PortOutOfRange},
        {"Protocol = DDP\r\nHost = h\r\nPixels = 0", ConfigProblem::PixelsOutOfRange},
        {"Protocol = DDP\r\nHost = h\r\nPixels = 10000", ConfigProblem::None},
        {"Protocol = DDP\r\nHost = h\r\nStart = -1", ConfigProblem::StartOutOfRange},
        {"Protocol = OLA\r\nUniverse = -1", ConfigProblem::UniverseOutOfRange},
        {"Protocol = sACN\r\nUniverse = 99999999999", ConfigProblem::UniverseOutOfRange},
        {"Protocol = Sound sync", ConfigProblem::None},
        {"Protocol = Sound sync\r\nPort = 0", ConfigProblem::PortOutOfRange},
        {"Protocol = Sound sync\r\nUniverse = 0\r\nStart = 999", ConfigProblem::None},
    };
    for (const Case& c : cases) {
        const auto outs = Read(std::string("[Output]\r\n") + c.lines + "\r\n");
        ASSERT_EQ(outs.size(), 1u) << c.lines;
        EXPECT_EQ(CheckConfig(outs[0]), c.problem) << c.lines;
    }
}

TEST(NetworkFile, WriteReplacesTheOutputsAndKeepsTheRest) {
    TempFolder dir{TempFolder::Cwd::Enter};
    WriteBytes("network.dat",
               "; my lights\r\nCID = abc\r\n[Output old]\r\nProtocol = DDP\r\n"
               "[Notes]\r\nx = 1\r\n[Output older]\r\nProtocol = OLA\r\n");
    NetworkOutputConfig a;
    a.protocol = NetProtocol::ArtNet;
    a.host = "192.0.2.9";
    a.port = 6454;
    a.universe = 17;
    a.layout = SlotLayout::Rgb;
    NetworkOutputConfig b;
    b.enabled = false;
    {
        PrefFile f{RealFiles()};
        ASSERT_TRUE(f.Open("network.dat"));
        WriteNetworkOutputs(f, {a, b});
    }
    EXPECT_EQ(ReadBytes("network.dat"),
              "; my lights\r\nCID = abc\r\n[Notes]\r\nx = 1\r\n"
              "[Output1]\r\nProtocol = Art-Net\r\nHost = 192.0.2.9\r\nPort = 6454\r\n"
              "Universe = 17\r\nStart = 1\r\nLayout = rgb\r\nPixels = 1\r\nEnabled = 1\r\n"
              "[Output2]\r\nProtocol = sACN\r\nHost = \r\nPort = 5568\r\nUniverse = 1\r\n"
              "Start = 1\r\nLayout = dimmer\r\nPixels = 1\r\nEnabled = 0\r\n");
    PrefFile f{RealFiles()};
    ASSERT_TRUE(f.Open("network.dat"));
    const auto back = ReadNetworkOutputs(f);
    ASSERT_EQ(back.size(), 2u);
    a.protocol_text = "Art-Net";
    EXPECT_EQ(back[0], a);
    EXPECT_EQ(back[1], b);
    EXPECT_EQ(ReadCidText(f), "abc");
}

// A sound-sync entry: its own keys with their defaults, the slot keys neither read nor written.
TEST(NetworkFile, SoundSyncKeepsItsMulticastKeysAndNoSlotKeys) {
    const auto outs = Read(
        "[Output1]\r\nProtocol = sound SYNC\r\nInterface = eth1\r\n"
        "Universe = 7\r\n[Output2]\r\nProtocol = Sound sync\r\n"
        "Host = 192.0.2.8\r\nPort = 21324\r\nTTL = 4\r\n");
    ASSERT_EQ(outs.size(), 2u);
    EXPECT_EQ(outs[0].protocol.Name(), "Sound sync");
    EXPECT_EQ(outs[0].host, "");
    EXPECT_EQ(outs[0].port, 11988);
    EXPECT_EQ(KeyText(outs[0], kInterfaceKey), "eth1");
    EXPECT_EQ(KeyNumber(outs[0], kTtlKey), 1);
    EXPECT_EQ(outs[1].port, 21324);
    EXPECT_EQ(KeyText(outs[1], kInterfaceKey), "");
    EXPECT_EQ(KeyNumber(outs[1], kTtlKey), 4);

    TempFolder dir{TempFolder::Cwd::Enter};
    WriteBytes("network.dat", "");
    {
        PrefFile f{RealFiles()};
        ASSERT_TRUE(f.Open("network.dat"));
        WriteNetworkOutputs(f, outs);
    }
    EXPECT_EQ(ReadBytes("network.dat"),
              "[Output1]\r\nProtocol = Sound sync\r\nHost = \r\nPort = 11988\r\n"
              "Interface = eth1\r\nTTL = 1\r\nEnabled = 1\r\n"
              "[Output2]\r\nProtocol = Sound sync\r\nHost = 192.0.2.8\r\nPort = 21324\r\n"
              "Interface = \r\nTTL = 4\r\nEnabled = 1\r\n");
}

// Chosen WLEDs: written only when set, after the keys an old file has, and read back as the list
// of addresses, each once, whatever separates them.
TEST(NetworkFile, SoundSyncTargetsAreWrittenOnlyWhenSetAndReadAsAList) {
    auto outs =
        Read("[Output1]\r\nProtocol = Sound sync\r\n[Output2]\r\nProtocol = Sound sync\r\n");
    ASSERT_EQ(outs.size(), 2u);
    SetKeyText(outs[0], kTargetsKey, "192.0.2.5, 192.0.2.6;kitchen.local  192.0.2.5,");
    TempFolder dir{TempFolder::Cwd::Enter};
    WriteBytes("network.dat", "");
    {
        PrefFile f{RealFiles()};
        ASSERT_TRUE(f.Open("network.dat"));
        WriteNetworkOutputs(f, outs);
    }
    EXPECT_EQ(ReadBytes("network.dat"),
              "[Output1]\r\nProtocol = Sound sync\r\nHost = \r\nPort = 11988\r\n"
              "Interface = \r\nTTL = 1\r\nEnabled = 1\r\n"
              "Targets = 192.0.2.5, 192.0.2.6;kitchen.local  192.0.2.5,\r\n"
              "[Output2]\r\nProtocol = Sound sync\r\nHost = \r\nPort = 11988\r\n"
              "Interface = \r\nTTL = 1\r\nEnabled = 1\r\n");
    PrefFile f{RealFiles()};
    ASSERT_TRUE(f.Open("network.dat"));
    const auto back = ReadNetworkOutputs(f);
    EXPECT_EQ(TargetList(KeyText(back[0], kTargetsKey)),
              (std::vector<std::string>{"192.0.2.5", "192.0.2.6", "kitchen.local"}));
    EXPECT_TRUE(TargetList(KeyText(back[1], kTargetsKey)).empty());
}

TEST(NetworkFile, AnOldFileIsWrittenBackByteForByteAndNewKeysOnlyWhenSet) {
    TempFolder dir{TempFolder::Cwd::Enter};
    const std::string old =
        "CID = 00112233445566778899aabbccddeeff\r\n"
        "[Output1]\r\nProtocol = sACN\r\nHost = \r\nPort = 5568\r\nUniverse = 3\r\n"
        "Start = 1\r\nLayout = dimmer\r\nPixels = 1\r\nEnabled = 1\r\n"
        "[Output2]\r\nProtocol = Art-Net\r\nHost = 192.0.2.9\r\nPort = 6454\r\n"
        "Universe = 17\r\nStart = 1\r\nLayout = rgb\r\nPixels = 1\r\nEnabled = 1\r\n";
    WriteBytes("network.dat", old);
    std::vector<NetworkOutputConfig> outs;
    {
        PrefFile f{RealFiles()};
        ASSERT_TRUE(f.Open("network.dat"));
        outs = ReadNetworkOutputs(f);
        ASSERT_EQ(outs.size(), 2u);
        EXPECT_TRUE(outs[0].more.empty());
        EXPECT_EQ(ReadSourceName(f), "");
        WriteNetworkOutputs(f, outs);
    }
    EXPECT_EQ(ReadBytes("network.dat"), old);

    SetKeyNumber(outs[0], kPriorityKey, 50);
    SetKeyText(outs[0], kInterfaceKey, "veth1");
    SetKeyNumber(outs[0], kTtlKey, 1);  // the default: not written
    SetKeyNumber(outs[0], kDelayKey, -120);
    SetKeyText(outs[1], kOrderKey, "mirror");
    {
        PrefFile f{RealFiles()};
        ASSERT_TRUE(f.Open("network.dat"));
        WriteNetworkOutputs(f, outs);
    }
    const std::string text = ReadBytes("network.dat").value_or("");
    EXPECT_NE(text.find("Enabled = 1\r\nPriority = 50\r\nInterface = veth1\r\nDelay = "
                        "-120\r\n[Output2]"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("TTL"), std::string::npos);
    EXPECT_NE(text.find("Layout = rgb\r\nPixels = 1\r\nEnabled = 1\r\nOrder = mirror\r\n"),
              std::string::npos)
        << text;
    PrefFile f{RealFiles()};
    ASSERT_TRUE(f.Open("network.dat"));
    const auto back = ReadNetworkOutputs(f);
    EXPECT_EQ(KeyNumber(back[0], kPriorityKey), 50);
    EXPECT_EQ(KeyText(back[0], kInterfaceKey), "veth1");
    EXPECT_EQ(KeyNumber(back[0], kTtlKey), 1);
    EXPECT_EQ(KeyNumber(back[0], kDelayKey), -120);
    EXPECT_EQ(KeyNumber(back[1], kDelayKey), 0);
    EXPECT_EQ(OrderOf(back[1]), ChannelOrder::Mirror);
    EXPECT_EQ(OrderOf(back[0]), ChannelOrder::Forward);
}

// "Pixels = auto" is read in any case and written back as "auto"; a DDP entry without the key
// still gets 1 a channel, as before. Order and a typed Length are read and written back.
TEST(NetworkFile, PixelsAutoIsReadAndWrittenAsAWord) {
    TempFolder dir{TempFolder::Cwd::Enter};
    const std::string old =
        "[Output1]\r\nProtocol = DDP\r\nHost = 192.0.2.9\r\nPort = 4048\r\nUniverse = 1\r\n"
        "Start = 0\r\nLayout = dimmer\r\nPixels = AUTO\r\nEnabled = 1\r\n"
        "[Output2]\r\nProtocol = DDP\r\nHost = 192.0.2.8\r\n"
        "[Output3]\r\nProtocol = DDP\r\nHost = 192.0.2.7\r\nPixels = auto\r\n"
        "Order = Reverse\r\nLength = 144\r\n";
    WriteBytes("network.dat", old);
    std::vector<NetworkOutputConfig> outs;
    {
        PrefFile f{RealFiles()};
        ASSERT_TRUE(f.Open("network.dat"));
        outs = ReadNetworkOutputs(f);
        ASSERT_EQ(outs.size(), 3u);
        EXPECT_EQ(outs[0].pixels, kAutoPixels);
        EXPECT_EQ(OrderOf(outs[2]), ChannelOrder::Reverse) << "any case";
        EXPECT_EQ(KeyNumber(outs[2], kLengthKey), 144);
        EXPECT_EQ(KeyNumber(outs[0], kLengthKey), 0);
        EXPECT_TRUE(AutoPixels(outs[0]));
        EXPECT_EQ(CheckConfig(outs[0]), ConfigProblem::None);
        EXPECT_EQ(outs[1].pixels, 1) << "an old entry without Pixels";
        WriteNetworkOutputs(f, outs);
    }
    const std::string text = ReadBytes("network.dat").value_or("");
    EXPECT_NE(text.find("Start = 0\r\nLayout = dimmer\r\nPixels = auto\r\nEnabled = 1\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[Output2]\r\nProtocol = DDP\r\nHost = 192.0.2.8\r\nPort = 4048\r\n"
                        "Universe = 1\r\nStart = 0\r\nLayout = dimmer\r\nPixels = 1\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Pixels = auto\r\nEnabled = 1\r\nOrder = Reverse\r\nLength = 144\r\n"),
              std::string::npos)
        << "the strip's typed length and its order, as written: " << text;
    EXPECT_EQ(text.find("Length", text.find("[Output2]")), text.find("Length = 144"))
        << "no Length where none was typed";
}

}  // namespace
}  // namespace orbilux
