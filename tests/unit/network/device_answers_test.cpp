// SPDX-License-Identifier: GPL-3.0-or-later
// What devices say of themselves: ArtPoll and ArtPollReply against byte tables written from the
// Art-Net 4 document, WLED's /json/info as WLED writes it and as a broken or hostile one might,
// and the status line each answer gives.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "log/log.h"
#include "model/net_protocol.h"
#include "model/network_output.h"
#include "network/artpoll_packet.h"
#include "network/device_questions.h"
#include "network/status_line.h"
#include "network/wled_info.h"

namespace orbilux {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(ArtPollPacket, PollAsksForRepliesOnly) {
    EXPECT_EQ(EncodeArtPoll(),
              (Bytes{'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x20, 0, 14, 0, 0}));
}

// An ArtPollReply of `size` bytes: node 198.51.100.7, net 1, sub-net 2, ports as given.
Bytes Reply(size_t size, uint8_t ports, Bytes types, Bytes sw_out) {
    Bytes p(size, 0);
    const char id[] = "Art-Net";
    std::copy(id, id + 8, p.begin());
    p[8] = 0x00;
    p[9] = 0x21;
    p[10] = 198, p[11] = 51, p[12] = 100, p[13] = 7;
    p[14] = 0x36, p[15] = 0x19;
    p[18] = 1;  // net
    p[19] = 2;  // sub-net
    const std::string short_name = "Stage-DMX", long_name = "Stage DMX node, rack 2";
    std::copy(short_name.begin(), short_name.end(), p.begin() + 26);
    std::copy(long_name.begin(), long_name.end(), p.begin() + 44);
    p[173] = ports;
    std::copy(types.begin(), types.end(), p.begin() + 174);
    std::copy(sw_out.begin(), sw_out.end(), p.begin() + 190);
    return p;
}

TEST(ArtPollPacket, ReplyNamesTheNodeAndItsFirstOutputPort) {
    struct Case {
        const char* what;
        Bytes packet;
        std::optional<int> port_address;  // none: not a reply
    };
    Bytes wrong_op = Reply(239, 1, {0x80}, {3});
    wrong_op[9] = 0x20;
    Bytes wrong_id = Reply(239, 1, {0x80}, {3});
    wrong_id[0] = 'a';
    const Case cases[] = {
        {"one output port", Reply(239, 1, {0x80}, {3}), 0x123},
        {"the minimum length", Reply(207, 1, {0x80}, {3}), 0x123},
        {"an input port first", Reply(239, 2, {0x40, 0x80}, {5, 9}), 0x129},
        {"no output port: the switches", Reply(239, 1, {0x40}, {5}), 0x120},
        {"a universe switch past 4 bits", Reply(239, 1, {0x80}, {0xF7}), 0x127},
        {"too short", Reply(206, 1, {0x80}, {3}), std::nullopt},
        {"an ArtPoll", wrong_op, std::nullopt},
        {"not Art-Net", wrong_id, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto node = ParseArtPollReply(c.packet);
        ASSERT_EQ(node.has_value(), c.port_address.has_value()) << c.what;
        if (node) {
            EXPECT_EQ(node->port_address, *c.port_address) << c.what;
            EXPECT_EQ(node->address, "198.51.100.7") << c.what;
            EXPECT_EQ(node->short_name, "Stage-DMX") << c.what;
            EXPECT_EQ(node->long_name, "Stage DMX node, rack 2") << c.what;
        }
    }
}

TEST(ArtPollPacket, NamesWithoutTheirEndingZeroStopAtTheField) {
    Bytes p = Reply(239, 1, {0x80}, {0});
    std::fill(p.begin() + 26, p.begin() + 44, 'x');  // 18 bytes, no zero
    const auto node = ParseArtPollReply(p);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->short_name, std::string(18, 'x'));
    EXPECT_EQ(node->long_name.substr(0, 5), "Stage");
}

TEST(WledInfo, ReadsNameVersionAndLedCount) {
    struct Case {
        const char* json;
        std::optional<WledInfo> want;
    };
    const Case cases[] = {
        {R"({"ver":"0.14.4","vid":2310130,"leds":{"count":60,"rgbw":false,"seglc":[1]},)"
         R"("str":false,"name":"Kitchen","udpport":21324,"wifi":{"rssi":-60},"fs":{"u":12}})",
         WledInfo{"Kitchen", "0.14.4", 60}},
        {" {\n \"leds\" : { \"count\" : 300 } , \"name\" : \"K\\u00fcche \\\"2\\\"\" } ",
         WledInfo{"K\xC3\xBC"
                  "che \"2\"",
                  "", 300}},
        {R"({"name":"x","ver":"0.15.0","leds":{"count":-5}})", WledInfo{"x", "0.15.0", 0}},
        {R"({"name":"x","ver":"1","leds":{"count":2.5}})", WledInfo{"x", "1", 0}},
        {R"({"name":"x","ver":"1","leds":{"count":99999999999999999999}})", WledInfo{"x", "1", 0}},
        {R"({"ver":"1","name":"\ud83d\ude00 \uD83D\uDE00"})",
         WledInfo{"\xF0\x9F\x98\x80 \xF0\x9F\x98\x80", "1", 0}},
        {R"({"ver":"1","name":"a\ud83db\ude00\ud83d\u0041"})", WledInfo{"a\xEF\xBF\xBD"
                                                                        "b\xEF\xBF\xBD\xEF\xBF\xBD"
                                                                        "A",
                                                                        "1", 0}},  // lone halves
        {R"({"ver":"1","name":"\ud83d\uZZZZ"})", std::nullopt},
        {R"({"name":"no leds, no version"})", std::nullopt},
        {R"({"ver":"0.14.4","leds":{"count":60})", std::nullopt},  // cut short
        {R"([{"ver":"0.14.4"}])", std::nullopt},
        {R"({"ver":"0.14.4"} trailing)", std::nullopt},
        {"<html>not found</html>", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseWledInfo(c.json), c.want) << c.json;
    }
}

// The audio-reactive usermod's lines in "u", as WLED writes them: the usermod's button alone
// while it is disabled, its Sync mode in "UDP Sound Sync" while enabled.
TEST(WledInfo, ReadsWhatItsAudioReactiveUsermodSaysOfSoundSync) {
    const std::string button = R"(["<button class=\"btn btn-xs\" onclick=\"x\">on</button>"])";
    struct Case {
        std::string u;  // the "u" object, or nothing
        AudioSync want;
    };
    const Case cases[] = {
        {"", AudioSync::NoUsermod},
        {R"({"Battery level":[80,"%"]})", AudioSync::NoUsermod},
        {R"({"AudioReactive":)" + button + "}", AudioSync::Disabled},
        {R"({"AudioReactive":)" + button +
             R"(,"Audio Source":["UDP sound sync"," - receiving"],"Sound Processing":["running"],)"
             R"("UDP Sound Sync":["receive mode"]})",
         AudioSync::Receives},
        {R"({"AudioReactive":)" + button +
             R"(,"Audio Source":["I2S digital"," - quiet"],"UDP Sound Sync":["send mode"]})",
         AudioSync::Sends},
        {R"({"AudioReactive":)" + button + R"(,"UDP Sound Sync":["off"," <i>(unconnected)</i>"]})",
         AudioSync::Off},
        {R"({"UDP Sound Sync":[],"AudioReactive":[]})", AudioSync::Off},
    };
    for (const Case& c : cases) {
        const std::string json = R"({"ver":"0.15.0","leds":{"count":60},"name":"Kitchen")" +
                                 (c.u.empty() ? std::string() : R"(,"u":)" + c.u) + "}";
        const auto info = ParseWledInfo(json);
        ASSERT_TRUE(info.has_value()) << json;
        EXPECT_EQ(info->audio_sync, c.want) << json;
        EXPECT_EQ(info->leds, 60) << json;
    }
    EXPECT_EQ(ParseWledInfo(R"({"ver":"1","u":{"UDP Sound Sync":["receive mode"})"), std::nullopt)
        << "cut short";
}

// The WLEDs a sound-sync output asks whether they receive: its unicast receivers only.
TEST(SoundSyncReceivers, AreTheTargetsElseTheHostAndNeverAGroup) {
    struct Case {
        std::string host, targets;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"", "", {}},
        {"239.0.0.1", "", {}},
        {"192.0.2.5", "", {"192.0.2.5"}},
        {"192.0.2.5", "192.0.2.6 kitchen.local", {"192.0.2.6", "kitchen.local"}},
        {"", "239.0.0.1, 192.0.2.6", {"192.0.2.6"}},
    };
    for (const Case& c : cases) {
        NetworkOutputConfig sync = DefaultConfig(kSoundSyncProtocol);
        sync.host = c.host;
        SetKeyText(sync, kTargetsKey, c.targets);
        EXPECT_EQ(SoundSyncReceivers(sync), c.want) << c.host << " / " << c.targets;
    }
}

TEST(WledInfo, DeepNestingIsRefusedNotFollowed) {
    std::string deep = R"({"ver":"1","x":)";
    for (int i = 0; i < 100000; ++i) {
        deep += '[';
    }
    EXPECT_EQ(ParseWledInfo(deep), std::nullopt);
}

TEST(StatusLine, SaysWhatTheHostAndTheDeviceSaid) {
    NetworkOutputConfig ddp;
    ddp.protocol = NetProtocol::Ddp;
    ddp.port = 4048;
    ddp.pixels = 3;
    ddp.start = 0;
    NetworkOutputConfig shifted = ddp;
    shifted.start = 1;  // pixel 0 stays dark, the last channel's third LED is past the strip
    NetworkOutputConfig big = ddp;
    big.pixels = 1000;
    NetworkOutputConfig art;
    art.protocol = NetProtocol::ArtNet;
    art.host = "192.0.2.9";
    NetworkOutputConfig sync = DefaultConfig(*FindProtocol(NetProtocol::SoundSync));
    NetworkOutputConfig group = DefaultConfig(*FindProtocol(NetProtocol::Sacn));
    group.host = "239.255.0.1";
    NetworkOutputConfig chosen = sync;  // an interface given: the hint would not help
    SetKeyText(chosen, kInterfaceKey, "orbx1");
    const DeviceInfo kitchen{DeviceInfo::Answer::Answered, true, "Kitchen", "0.14.4", 60};
    DeviceInfo exact = kitchen;
    exact.leds = 54;
    const DeviceInfo node{DeviceInfo::Answer::Answered, false, "Stage\x1B[2J", "", 0};
    const DeviceInfo none{DeviceInfo::Answer::NoAnswer, false, "", "", 0};
    const DeviceInfo unasked;
    DeviceInfo huge = kitchen;
    huge.name = std::string(54000, 'K');
    DeviceInfo receivers;
    receivers.answer = DeviceInfo::Answer::Answered;
    receivers.wled = true;
    receivers.receivers = {
        {"192.0.2.5", true, "Kitchen", AudioSync::Receives},
        {"192.0.2.6", true, "Hall", AudioSync::Sends},
        {"192.0.2.7", true, "Den", AudioSync::Off},
        {"192.0.2.8", true, "Attic", AudioSync::Disabled},
        {"192.0.2.10", true, "Porch", AudioSync::NoUsermod},
        {"192.0.2.9", false, "", AudioSync::NoUsermod},
    };
    struct Case {
        NetworkOutputReport report;
        std::string line;
    };
    const Case cases[] = {
        {{ddp, NetState::Sending, ConfigProblem::None, kitchen},
         "sending to Kitchen (WLED 0.14.4, 60 LEDs); the strip has 60 LEDs; 54 are lit"},
        {{ddp, NetState::Sending, ConfigProblem::None, exact},
         "sending to Kitchen (WLED 0.14.4, 54 LEDs)"},
        {{shifted, NetState::Sending, ConfigProblem::None, exact},
         "sending to Kitchen (WLED 0.14.4, 54 LEDs); the strip has 54 LEDs; this output asks for "
         "55"},
        {{big, NetState::Sending, ConfigProblem::None, kitchen},
         "sending to Kitchen (WLED 0.14.4, 60 LEDs); the strip has 60 LEDs; this output asks for "
         "18000"},
        // Escaped by the log, once.
        {{art, NetState::Sending, ConfigProblem::None, node}, "sending to node Stage\x1b[2J"},
        {{ddp, NetState::Sending, ConfigProblem::None, huge},
         "sending to " + std::string(80, 'K') +
             "...[53920 bytes cut] (WLED 0.14.4, 60 LEDs); the strip has 60 LEDs; 54 are lit"},
        {{art, NetState::Sending, ConfigProblem::None, none},
         "sending (no answer from the device)"},
        {{ddp, NetState::Sending, ConfigProblem::None, unasked}, "sending"},
        {{ddp, NetState::NothingListens, ConfigProblem::None, kitchen},
         "nothing listens on port 4048"},
        {{ddp, NetState::HostDown, ConfigProblem::None, none}, "host does not answer"},
        {{sync, NetState::NoRoute, ConfigProblem::None, unasked},
         "no route to host: choose the Interface the lights are on"},
        {{group, NetState::NoRoute, ConfigProblem::None, unasked},
         "no route to host: choose the Interface the lights are on"},
        {{chosen, NetState::NoRoute, ConfigProblem::None, unasked}, "no route to host"},
        {{art, NetState::NoRoute, ConfigProblem::None, unasked}, "no route to host"},
        {{art, NetState::Broadcast, ConfigProblem::None, unasked},
         "a broadcast address: enter the node's own address"},
        {{ddp,
          NetState::Sending,
          ConfigProblem::None,
          {DeviceInfo::Answer::Answered, true, "50%1 %2", "%3", 54}},
         "sending to 50%1 %2 (WLED %3, 54 LEDs)"},
        // Sound sync: each chosen WLED by its name, else its address.
        {{sync, NetState::Sending, ConfigProblem::None, receivers},
         "sending; Kitchen receives the sound; Hall is not set to receive (Sync mode); Den is not "
         "set to receive (Sync mode); Attic has AudioReactive turned off (Usermods); Porch cannot "
         "receive: its WLED build has no audio-reactive usermod; 192.0.2.9 does not answer as a "
         "WLED"},
        {{sync, NetState::NothingListens, ConfigProblem::None, receivers},
         "nothing listens on port 11988"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StatusLine(c.report), c.line);
    }
    std::string logged;
    Log log(LogLevel::Info, [&](std::string_view line) { logged = line; });
    log.Info(StatusLine({art, NetState::Sending, ConfigProblem::None, node}));
    EXPECT_EQ(logged, "orbilux: info: sending to node Stage\\x1b[2J\n");
}

}  // namespace
}  // namespace orbilux
