// SPDX-License-Identifier: GPL-3.0-or-later
// What a lighting network sees of this source, against the recording network on a clock the
// test drives: one universe is one stream wherever it goes, the universe discovery lists each
// interface's universes once, and a stream's ending leaves in copies spaced on the clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "model/net_protocol.h"
#include "network/network_outputs.h"
#include "platform/linux/network/ola_daemon.h"
#include "support/recording_network.h"
#include "support/wait_for.h"
#include "unit/network/network_entries.h"

namespace orbilux {
namespace {

using Bytes = std::vector<uint8_t>;
using Steady = std::chrono::steady_clock;
using test::Frame;
using test::Output;

constexpr size_t kSequenceAt = 111;
constexpr size_t kOptionsAt = 112;
constexpr uint8_t kTerminated = 0x40;
const std::string kDiscoveryGroup = "239.255.250.214";

// The outputs on a clock of their own that the test drives (ms).
struct DrivenRig {
    std::atomic<int64_t> now_ms{1'000'000};
    Log log{LogLevel::Warn, [](std::string_view) {}};
    std::shared_ptr<RecordingNetwork> shared_net = std::make_shared<RecordingNetwork>();
    RecordingNetwork& net = *shared_net;
    NetworkOutputs outputs;

    explicit DrivenRig(bool frames_between_cycles)
        : outputs{
              shared_net, std::make_shared<OlaDaemon>(), Cid{}, log,
              NetworkOutputsOptions{
                  .frames_between_cycles = frames_between_cycles,
                  .now = [this] { return Steady::time_point(std::chrono::milliseconds(now_ms)); },
              }} {}

    void Apply(const std::vector<NetworkOutputConfig>& configs) {
        outputs.Apply(configs);
        EXPECT_TRUE(test_support::WaitFor([&] {
            for (const auto& r : outputs.Reports()) {
                if (r.state == NetState::Connecting) {
                    return false;
                }
            }
            return true;
        }));
    }
    void Advance(int64_t ms) {
        now_ms += ms;
        outputs.ClockMoved();
    }
    std::vector<RecordingNetwork::Datagram> SentTo(const std::string& host) const {
        std::vector<RecordingNetwork::Datagram> out;
        for (auto& d : net.Sent()) {
            if (d.host == host) {
                out.push_back(d);
            }
        }
        return out;
    }
    // What the clock sent by itself in a moment of real time (it runs on its own thread).
    void Settle() const { std::this_thread::sleep_for(std::chrono::milliseconds(40)); }
};

NetworkOutputConfig Sacn(std::string host, int universe, int start = 1) {
    NetworkOutputConfig c = Output(NetProtocol::Sacn, std::move(host), universe);
    c.start = start;
    return c;
}

// A unicast node and the universe's group (which the node may join too) get one stream: each
// packet holds every member's slots, goes to both destinations byte for byte, and the sequence is
// one counter. Each output reports its own destination's state.
TEST(UniverseStream, AHostAndTheGroupOfOneUniverseGetTheSamePackets) {
    DrivenRig rig(false);
    rig.net.SetUnknownHost("gone.invalid");
    rig.Apply(
        {Sacn("192.0.2.7", 1, 1), Sacn("", 1, 19), Sacn("gone.invalid", 1, 37), Sacn("", 2, 1)});
    for (uint64_t c = 1; c <= 8; ++c) {
        rig.outputs.Show(Frame(c, {static_cast<int>(c % 3) + 1}));
    }
    const auto unicast = rig.SentTo("192.0.2.7");
    const auto group = rig.SentTo("239.255.0.1");
    ASSERT_GE(unicast.size(), 8u);
    ASSERT_EQ(group.size(), unicast.size());
    const auto sent = rig.net.Sent();
    for (size_t i = 0; i < unicast.size(); ++i) {
        EXPECT_EQ(group[i].bytes, unicast[i].bytes) << "packet " << i;
        EXPECT_EQ(unicast[i].bytes[kSequenceAt], static_cast<uint8_t>(i)) << "one counter";
        const Bytes slots(unicast[i].bytes.begin() + 126, unicast[i].bytes.end());
        for (int member_start : {1, 19, 37}) {
            int lit = 0;
            for (int ch = 0; ch < kChannelCount; ++ch) {
                lit += slots[static_cast<size_t>(member_start - 1 + ch)] != 0 ? 1 : 0;
            }
            EXPECT_EQ(lit, 1) << "every member's slots in packet " << i << " from " << member_start;
        }
    }
    // Universe 2 is a stream of its own.
    EXPECT_EQ(rig.SentTo("239.255.0.2").front().bytes[kSequenceAt], 0);
    const auto reports = rig.outputs.Reports();
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0].state, NetState::Sending);
    EXPECT_EQ(reports[1].state, NetState::Sending);
    EXPECT_EQ(reports[2].state, NetState::HostNotFound) << "its own destination's state";
    EXPECT_EQ(reports[3].state, NetState::Sending);

    // The exit: one dark frame and one ending for both destinations alike.
    rig.net.Clear();
    std::atomic<bool> done{false};
    std::thread exit([&] {
        rig.outputs.AllOff();
        done = true;
    });
    while (!done) {
        rig.Advance(5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    exit.join();
    const auto end_unicast = rig.SentTo("192.0.2.7");
    const auto end_group = rig.SentTo("239.255.0.1");
    ASSERT_EQ(end_unicast.size(), 4u);
    ASSERT_EQ(end_group.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(end_group[i].bytes, end_unicast[i].bytes) << "end packet " << i;
    }
}

// Priority and Delay are what the packet carries besides the slots: members of one universe that
// differ are refused, each report with the reason, and nothing of the universe goes out.
TEST(UniverseStream, MembersThatDifferInWhatThePacketCarriesAreRefused) {
    struct Case {
        const NetKey* key;
        ConfigProblem problem;
    };
    for (const Case& c : {Case{&kPriorityKey, ConfigProblem::PrioritiesDiffer},
                          Case{&kDelayKey, ConfigProblem::DelaysDiffer}}) {
        DrivenRig rig(false);
        NetworkOutputConfig unicast = Sacn("192.0.2.7", 1, 1);
        SetKeyNumber(unicast, *c.key, 150);
        rig.Apply({unicast, Sacn("", 1, 19), Sacn("", 2, 1)});
        rig.outputs.Show(Frame(1, {1}));
        const auto reports = rig.outputs.Reports();
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(reports[i].state, NetState::Invalid) << c.key->name << i;
            EXPECT_EQ(reports[i].problem, c.problem) << c.key->name << i;
        }
        EXPECT_EQ(reports[2].state, NetState::Sending);
        EXPECT_TRUE(rig.SentTo("192.0.2.7").empty()) << c.key->name;
        EXPECT_TRUE(rig.SentTo("239.255.0.1").empty()) << c.key->name;
        EXPECT_FALSE(rig.SentTo("239.255.0.2").empty()) << c.key->name;
    }
}

// At exit the three Stream_Terminated copies leave 25 ms apart on the output clock, and the exit
// waits for them; each takes the next sequence number.
TEST(UniverseStream, TheExitsEndingCopiesLeaveSpacedOnTheClock) {
    DrivenRig rig(false);
    rig.Apply({Sacn("", 1)});
    rig.outputs.Show(Frame(1, {1}));
    rig.net.Clear();
    std::atomic<bool> done{false};
    std::thread exit([&] {
        rig.outputs.AllOff();
        done = true;
    });
    ASSERT_TRUE(test_support::WaitFor([&] { return rig.net.Sent().size() >= 2; }));
    rig.Settle();
    EXPECT_EQ(rig.net.Sent().size(), 2u) << "the dark frame and the first copy, no more";
    EXPECT_FALSE(done);
    rig.Advance(24);
    rig.Settle();
    EXPECT_EQ(rig.net.Sent().size(), 2u) << "not before 25 ms";
    rig.Advance(1);
    ASSERT_TRUE(test_support::WaitFor([&] { return rig.net.Sent().size() >= 3; }));
    rig.Advance(25);
    exit.join();
    const auto sent = rig.net.Sent();
    ASSERT_EQ(sent.size(), 4u);
    const uint8_t options[] = {0, kTerminated, kTerminated, kTerminated};
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].bytes[kSequenceAt], static_cast<uint8_t>(1 + i)) << i;
        EXPECT_EQ(sent[i].bytes[kOptionsAt], options[i]) << i;
    }
}

// An output taken off the list ends on the clock too, without holding the clock up; a universe
// that goes on in a changed output ends at once, before its successor's first packet (a later
// copy would end the successor at the receivers: the same source and universe).
TEST(UniverseStream, ATakenOffUniverseEndsSpacedAndAChangedOneAtOnce) {
    DrivenRig rig(false);
    rig.Apply({Sacn("", 1), Sacn("", 2)});
    rig.outputs.Show(Frame(1, {1}));
    rig.net.Clear();
    rig.Apply({Sacn("", 2, 5)});  // 1 taken off, 2 changed
    ASSERT_TRUE(test_support::WaitFor([&] { return rig.SentTo("239.255.0.1").size() >= 2; }));
    const auto two = rig.SentTo("239.255.0.2");
    ASSERT_EQ(two.size(), 4u) << "universe 2's dark frame and three copies at once";
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(two[i].bytes[kOptionsAt], kTerminated) << i;
    }
    rig.outputs.Show(Frame(2, {1}));
    const auto next = rig.SentTo("239.255.0.2");
    ASSERT_EQ(next.size(), 5u);
    EXPECT_EQ(next[4].bytes[kOptionsAt], 0) << "the successor after the ending";
    rig.Settle();
    EXPECT_EQ(rig.SentTo("239.255.0.1").size(), 2u) << "universe 1: its second copy waits";
    for (int copy = 3; copy <= 4; ++copy) {
        rig.Advance(25);
        EXPECT_TRUE(test_support::WaitFor([&] {
            return rig.SentTo("239.255.0.1").size() >= static_cast<size_t>(copy);
        })) << copy;
    }
    rig.Advance(100);
    rig.Settle();
    EXPECT_EQ(rig.SentTo("239.255.0.1").size(), 4u) << "three copies, no more";

    // Taken off, and back while its ending's copies are still due: they go at once, first.
    rig.net.Clear();
    rig.Apply({});
    ASSERT_TRUE(test_support::WaitFor([&] { return rig.SentTo("239.255.0.2").size() >= 2; }));
    rig.Apply({Sacn("", 2, 5)});
    rig.outputs.Show(Frame(3, {2}));
    const auto back = rig.SentTo("239.255.0.2");
    ASSERT_EQ(back.size(), 5u);
    const uint8_t options[] = {0, kTerminated, kTerminated, kTerminated, 0};
    for (size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i].bytes[kOptionsAt], options[i]) << i;
    }
    EXPECT_EQ(back[4].bytes[kSequenceAt], 0) << "the new stream's first packet, after the end";
}

// The universes of each discovery datagram to the discovery group, by the interface it left by
// and its TTL.
std::map<std::pair<std::string, int>, std::vector<std::vector<int>>> DiscoveryPages(
    const std::vector<RecordingNetwork::Datagram>& sent) {
    std::map<std::pair<std::string, int>, std::vector<std::vector<int>>> pages;
    for (const auto& d : sent) {
        if (d.host != kDiscoveryGroup) {
            continue;
        }
        std::vector<int> universes;
        for (size_t at = 120; at + 1 < d.bytes.size(); at += 2) {
            universes.push_back(d.bytes[at] << 8 | d.bytes[at + 1]);
        }
        pages[{d.leaves_by, d.ttl}].push_back(std::move(universes));
    }
    return pages;
}

// Each interface's page lists the universes that leave by it, whatever their state (a unicast
// node whose name is unknown included, by the route's interface), once, at the highest TTL of
// that interface's outputs. The first page after a change waits for the connect steps, so that
// it lists them all; the next comes a period later, and a change brings one at once.
TEST(UniverseStream, DiscoveryListsEachInterfacesUniversesOnceWithAllInTheFirstPage) {
    DrivenRig rig(true);
    RecordingNetwork& net = rig.net;
    const auto group = [](int universe, const char* interface_name, int ttl) {
        NetworkOutputConfig c = Sacn("", universe);
        SetKeyText(c, kInterfaceKey, interface_name);
        if (ttl != 0) {
            SetKeyNumber(c, kTtlKey, ttl);
        }
        return c;
    };
    net.SetLeavesBy("239.255.0.30", "veth1", "veth1");
    net.SetLeavesBy("239.255.0.31", "veth1", "veth1");
    net.SetLeavesBy("239.255.0.34", "veth2", "veth2");
    net.SetLeavesBy("192.0.2.9", "", "veth2");
    net.SetLeavesBy(kDiscoveryGroup, "", "veth1");  // the route's interface
    for (const char* i : {"veth1", "veth2"}) {
        net.SetLeavesBy(kDiscoveryGroup, i, i);
    }
    net.SetUnknownHost("gone.invalid");
    net.Hold("slow.invalid");
    NetworkOutputConfig off = group(50, "veth1", 0);
    off.enabled = false;
    const std::vector<NetworkOutputConfig> list = {group(30, "veth1", 7),
                                                   group(31, "veth1", 0),
                                                   group(34, "veth2", 3),
                                                   Sacn("192.0.2.9", 40),
                                                   Sacn("gone.invalid", 41),
                                                   Sacn("slow.invalid", 42),
                                                   off};
    rig.outputs.Apply(list);
    rig.Settle();
    rig.Advance(1000);
    rig.Settle();
    EXPECT_TRUE(DiscoveryPages(net.Sent()).empty()) << "waits for the name still looked up";
    net.Release();  // slow.invalid: not found
    using Pages = std::map<std::pair<std::string, int>, std::vector<std::vector<int>>>;
    const Pages first = {{{"veth1", 7}, {{30, 31, 41, 42}}}, {{"veth2", 3}, {{34, 40}}}};
    EXPECT_TRUE(test_support::WaitFor([&] { return DiscoveryPages(net.Sent()).size() == 2; }));
    rig.Settle();
    EXPECT_EQ(DiscoveryPages(net.Sent()), first);

    net.Clear();
    rig.Advance(9999);
    rig.Settle();
    EXPECT_TRUE(DiscoveryPages(net.Sent()).empty()) << "not before the period";
    rig.Advance(1);
    EXPECT_TRUE(test_support::WaitFor([&] { return DiscoveryPages(net.Sent()) == first; }));

    net.Clear();
    rig.Apply({group(30, "veth1", 0), group(34, "veth2", 3)});
    const Pages changed = {{{"veth1", 1}, {{30}}}, {{"veth2", 3}, {{34}}}};
    EXPECT_TRUE(test_support::WaitFor([&] { return DiscoveryPages(net.Sent()) == changed; }))
        << "at once after a change";
}

}  // namespace
}  // namespace orbilux
