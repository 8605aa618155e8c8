// SPDX-License-Identifier: GPL-3.0-or-later
// The network outputs driven cycle by cycle against the recording network: what goes out when,
// in which slots, and what each failure shows.
#include "network/network_outputs.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <map>
#include <thread>

#include "model/net_protocol.h"
#include "network/artdmx_packet.h"
#include "network/light_slots.h"
#include "network/sound_sync_packet.h"
#include "platform/linux/network/ola_daemon.h"
#include "support/recording_network.h"
#include "support/wait_for.h"
#include "unit/network/network_entries.h"

namespace orbilux {
namespace {

using Bytes = std::vector<uint8_t>;

using test::Frame;
using test::Output;

struct Rig {
    Log log{LogLevel::Debug, [this](std::string_view l) {
                std::lock_guard lock(lines_mutex);
                lines.emplace_back(l);
            }};
    std::mutex lines_mutex;
    std::vector<std::string> lines;
    std::shared_ptr<RecordingNetwork> shared_net = std::make_shared<RecordingNetwork>();
    RecordingNetwork& net = *shared_net;
    NetworkOutputs outputs;

    // By default frames only from Show: every packet follows from the frames' times.
    explicit Rig(bool frames_between_cycles = false)
        : Rig(NetworkOutputsOptions{.frames_between_cycles = frames_between_cycles}) {}
    explicit Rig(NetworkOutputsOptions options)
        : outputs{shared_net, std::make_shared<OlaDaemon>(), Cid{}, log, std::move(options)} {}

    // Applies and waits until no output is still connecting.
    void Apply(const std::vector<NetworkOutputConfig>& configs) {
        outputs.Apply(configs);
        for (int i = 0; i < 500; ++i) {
            bool waiting = false;
            for (const auto& r : outputs.Reports()) {
                waiting = waiting || r.state == NetState::Connecting;
            }
            if (!waiting) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "outputs still connecting";
    }
    std::vector<std::string> Lines() {
        std::lock_guard lock(lines_mutex);
        return lines;
    }
};

Bytes E131Slots(const Bytes& p) {
    return Bytes(p.begin() + 126, p.end());
}

TEST(NetworkOutputs, SendsOnChangeWithRepeatsAndKeepAlivesAtEachProtocolsPace) {
    struct Case {
        NetProtocol protocol;
        std::vector<uint64_t> sent_at;  // cycles, 50 ms apart; channel 2 lit from cycle 113
    };
    const Case cases[] = {
        // a change in three packets, then a keep-alive every 0.9 s
        {NetProtocol::Sacn, {100, 101, 102, 113, 114, 115, 133, 151}},
        // a change once, then a keep-alive every half second
        {NetProtocol::ArtNet, {100, 110, 113, 123, 133, 143, 153}},
        {NetProtocol::Ddp, {100, 110, 113, 123, 133, 143, 153}},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.Apply({Output(c.protocol)});
        std::vector<uint64_t> sent_at;
        for (uint64_t cycle = 100; cycle < 160; ++cycle) {
            const size_t before = rig.net.Sent().size();
            rig.outputs.Show(cycle >= 113 ? Frame(cycle, {2}) : Frame(cycle, {}));
            if (rig.net.Sent().size() != before) {
                sent_at.push_back(cycle);
            }
        }
        EXPECT_EQ(sent_at, c.sent_at) << c.protocol.Name();
    }
}

// Unlike the light outputs, sound sync sends every cycle, also in silence, to WLED's group when
// no host is given; a multicast Host is sent as multicast too.
TEST(NetworkOutputs, SoundSyncGoesOutEveryCycleAndSaysWhere) {
    Rig rig;
    const NetworkOutputConfig group = DefaultConfig(SpecOf(ProtocolFromText("Sound sync")));
    NetworkOutputConfig other_group = group;
    other_group.host = "239.1.2.3";
    NetworkOutputConfig unicast = group;
    unicast.host = "192.0.2.7";
    rig.Apply({group, other_group, unicast});
    constexpr uint64_t kCycles = 25;
    for (uint64_t c = 1; c <= kCycles; ++c) {
        rig.outputs.Show(Frame(c, {}));
    }
    rig.outputs.AllOff();
    std::map<std::string, std::vector<RecordingNetwork::Datagram>> by_host;
    for (const auto& d : rig.net.Sent()) {
        by_host[d.host].push_back(d);
    }
    const std::pair<const char*, bool> hosts[] = {
        {"239.0.0.1", true}, {"239.1.2.3", true}, {"192.0.2.7", false}};
    for (const auto& [host, multicast] : hosts) {
        const auto& got = by_host[host];
        ASSERT_EQ(got.size(), kCycles + 1) << host << ": one a cycle and one at exit";
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].bytes.size(), 44u) << host;
            EXPECT_EQ(got[i].port, 11988) << host;
            EXPECT_EQ(got[i].multicast, multicast) << host;
            EXPECT_EQ(got[i].bytes[17], i) << host << ": the counter";
        }
    }
    bool named = false;
    for (const std::string& line : rig.Lines()) {
        named = named || line.find("Sound sync multicast 239.0.0.1:11988") != std::string::npos;
    }
    EXPECT_TRUE(named) << "the log names the group";
}

// sACN to a multicast group given as Host goes out as multicast, as sound sync's does (once it
// went out as unicast, ignoring Interface and TTL).
TEST(NetworkOutputs, SacnToAGroupInHostIsMulticast) {
    Rig rig;
    rig.Apply({Output(NetProtocol::Sacn, "239.255.0.9"), Output(NetProtocol::Sacn, "192.0.2.7")});
    rig.outputs.Show(Frame(1, {1}));
    std::map<std::string, bool> multicast;
    for (const auto& d : rig.net.Sent()) {
        multicast[d.host] = d.multicast;
    }
    EXPECT_EQ(multicast,
              (std::map<std::string, bool>{{"192.0.2.7", false}, {"239.255.0.9", true}}));
}

TEST(NetworkOutputs, SlotLayoutsAtTheStartAndTheEndOfAUniverse) {
    struct Case {
        const char* what;
        SlotLayout layout;
        int start;
        std::vector<std::pair<size_t, uint8_t>> slots;  // slot number 1..512, value
    };
    const Case cases[] = {
        {"dimmer from slot 1", SlotLayout::Dimmer, 1, {{1, 255}, {2, 0}, {18, 255}, {19, 0}}},
        {"dimmer ending at slot 512",
         SlotLayout::Dimmer,
         495,
         {{494, 0}, {495, 255}, {496, 0}, {512, 255}}},
        {"rgb from slot 1",
         SlotLayout::Rgb,
         1,
         {{1, 1}, {2, 2}, {3, 3}, {4, 0}, {6, 0}, {52, 18}, {53, 36}, {54, 54}, {55, 0}}},
        {"rgb ending at slot 512",
         SlotLayout::Rgb,
         459,
         {{458, 0}, {459, 1}, {460, 2}, {461, 3}, {462, 0}, {510, 18}, {511, 36}, {512, 54}}},
    };
    for (const Case& c : cases) {
        Rig rig;
        NetworkOutputConfig cfg = Output(NetProtocol::Sacn);
        cfg.layout = c.layout;
        cfg.start = c.start;
        NetworkOutputConfig art = Output(NetProtocol::ArtNet);
        art.layout = c.layout;
        art.start = c.start;
        rig.Apply({cfg, art});
        rig.outputs.Show(Frame(1, {1, 18}));
        const auto sent = rig.net.Sent();
        ASSERT_EQ(sent.size(), 2u) << c.what;
        const Bytes e131 = E131Slots(sent[0].bytes);
        const Bytes artdmx(sent[1].bytes.begin() + 18, sent[1].bytes.end());
        ASSERT_EQ(e131.size(), 512u);
        EXPECT_EQ(artdmx, e131) << c.what;
        for (auto [slot, value] : c.slots) {
            EXPECT_EQ(e131[slot - 1], value) << c.what << " slot " << slot;
        }
        int lit = 0;
        for (uint8_t v : e131) {
            lit += v != 0;
        }
        EXPECT_EQ(lit, c.layout == SlotLayout::Rgb ? 6 : 2) << c.what;
    }
}

TEST(NetworkOutputs, SacnExitSendsTheDarkFrameThenThreeTerminations) {
    Rig rig;
    rig.Apply({Output(NetProtocol::Sacn, "")});
    rig.outputs.Show(Frame(1, {1, 2, 3}));
    rig.outputs.AllOff();
    const auto sent = rig.net.Sent();
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[0].host, "239.255.0.1");
    EXPECT_TRUE(sent[0].multicast);
    const uint8_t options[] = {0, 0, 0x40, 0x40, 0x40};
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].bytes[111], i) << "sequence of packet " << i;
        EXPECT_EQ(sent[i].bytes[112], options[i]) << "options of packet " << i;
        if (i > 0) {
            EXPECT_EQ(E131Slots(sent[i].bytes), Bytes(512, 0)) << "packet " << i;
        }
    }
}

TEST(NetworkOutputs, SequencesWrapPerProtocol) {
    Rig rig;
    rig.Apply({Output(NetProtocol::Sacn), Output(NetProtocol::ArtNet), Output(NetProtocol::Ddp)});
    for (int i = 0; i < 300; ++i) {
        rig.outputs.Show(Frame(static_cast<uint64_t>(i), {1 + i % 2}));
    }
    std::vector<int> e131, art, ddp;
    for (const auto& d : rig.net.Sent()) {
        if (d.port == 5568) {
            e131.push_back(d.bytes[111]);
        } else if (d.port == 6454) {
            art.push_back(d.bytes[12]);
        } else {
            ddp.push_back(d.bytes[1]);
        }
    }
    ASSERT_EQ(e131.size(), 300u);
    EXPECT_EQ(e131[255], 255);
    EXPECT_EQ(e131[256], 0);
    EXPECT_EQ(art[0], 1);
    EXPECT_EQ(art[254], 255);
    EXPECT_EQ(art[255], 1);
    EXPECT_EQ(ddp[0], 1);
    EXPECT_EQ(ddp[14], 15);
    EXPECT_EQ(ddp[15], 1);
}

TEST(NetworkOutputs, DdpLongStripInPacketsWithPushOnTheLast) {
    Rig rig;
    NetworkOutputConfig cfg = Output(NetProtocol::Ddp);
    cfg.pixels = 300;
    cfg.start = 10;
    rig.Apply({cfg});
    rig.outputs.Show(Frame(1, {1, 18}));
    const auto sent = rig.net.Sent();
    ASSERT_EQ(sent.size(), 12u);
    Bytes strip;
    for (size_t k = 0; k < sent.size(); ++k) {
        const Bytes& p = sent[k].bytes;
        EXPECT_EQ(p[0], k + 1 == sent.size() ? 0x41 : 0x40) << k;
        const uint32_t offset = static_cast<uint32_t>(p[4] << 24 | p[5] << 16 | p[6] << 8 | p[7]);
        EXPECT_EQ(offset, 30 + strip.size()) << k;
        strip.insert(strip.end(), p.begin() + 10, p.end());
    }
    ASSERT_EQ(strip.size(), 18u * 300 * 3);
    const Bytes first = {1, 2, 3};
    const Bytes last = {18, 36, 54};
    EXPECT_EQ(Bytes(strip.begin(), strip.begin() + 3), first);
    EXPECT_EQ(Bytes(strip.begin() + 897, strip.begin() + 900), first);  // pixel 299 of channel 1
    EXPECT_EQ(Bytes(strip.begin() + 900, strip.begin() + 903), Bytes(3, 0));
    EXPECT_EQ(Bytes(strip.end() - 3, strip.end()), last);
}

TEST(NetworkOutputs, FullBufferDropsTheFrameAndTheNextGoesOut) {
    Rig rig;
    NetworkOutputConfig cfg = Output(NetProtocol::Ddp);
    cfg.pixels = 1000;  // 38 packets a frame
    rig.Apply({cfg});
    rig.net.FailNext(1, SendResult::Dropped);
    rig.outputs.Show(Frame(1, {1}));
    EXPECT_EQ(rig.net.Sent().size(), 0u) << "the rest of a dropped frame is not sent";
    EXPECT_EQ(rig.outputs.Reports()[0].state, NetState::Sending);
    rig.outputs.Show(Frame(2, {1}));
    EXPECT_EQ(rig.net.Sent().size(), 38u) << "a dropped frame goes out again in the next cycle";
}

TEST(NetworkOutputs, NoRouteShowsAndClearsWithTheNextSentFrame) {
    Rig rig;
    rig.Apply({Output(NetProtocol::ArtNet)});
    rig.net.FailNext(1, SendResult::NoRoute);
    rig.outputs.Show(Frame(1, {1}));
    EXPECT_EQ(rig.outputs.Reports()[0].state, NetState::NoRoute);
    EXPECT_EQ(rig.outputs.Status().state, SinkState::Lost);
    rig.outputs.Show(Frame(2, {2}));
    EXPECT_EQ(rig.outputs.Reports()[0].state, NetState::Sending);
    EXPECT_EQ(rig.outputs.Status().state, SinkState::Working);
}

TEST(NetworkOutputs, BadEntriesAreInactiveWithOneLogLineEachAndTheOthersRun) {
    Rig rig;
    NetworkOutputConfig unknown = Output(NetProtocol::Unknown);
    unknown.protocol_text = "DMX-512";
    NetworkOutputConfig universe = Output(NetProtocol::Sacn);
    universe.universe = 64000;
    NetworkOutputConfig fit = Output(NetProtocol::ArtNet);
    fit.start = 496;
    NetworkOutputConfig off = Output(NetProtocol::Sacn);
    off.enabled = false;
    NetworkOutputConfig nohost = Output(NetProtocol::Sacn, "no-such-host.invalid");
    rig.net.SetUnknownHost("no-such-host.invalid");
    rig.Apply({unknown, universe, fit, off, nohost, Output(NetProtocol::Sacn)});
    const auto r = rig.outputs.Reports();
    ASSERT_EQ(r.size(), 6u);
    EXPECT_EQ(r[0].problem, ConfigProblem::UnknownProtocol);
    EXPECT_EQ(r[1].problem, ConfigProblem::UniverseOutOfRange);
    EXPECT_EQ(r[2].problem, ConfigProblem::ChannelsDoNotFit);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r[static_cast<size_t>(i)].state, NetState::Invalid) << i;
    }
    EXPECT_EQ(r[3].state, NetState::Disabled);
    EXPECT_EQ(r[4].state, NetState::HostNotFound);
    EXPECT_EQ(r[5].state, NetState::Sending);
    rig.outputs.Show(Frame(1, {1}));
    const auto sent = rig.net.Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].host, "192.0.2.7");

    const auto lines = rig.Lines();
    int inactive = 0, not_found = 0;
    for (const auto& l : lines) {
        inactive += l.find("inactive") != std::string::npos;
        not_found += l.find("host name not found") != std::string::npos;
    }
    EXPECT_EQ(inactive, 3);
    EXPECT_EQ(not_found, 1) << "a retry that fails again logs nothing new";
    EXPECT_NE(lines[0].find("DMX-512"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("inactive, universe out of range 1..63999"), std::string::npos)
        << lines[1];
}

// On a clock the test drives: the retry comes when it is due, not before.
TEST(NetworkOutputs, UnknownHostIsTriedAgain) {
    using Steady = std::chrono::steady_clock;
    std::atomic<int64_t> now_ms{1'000'000};
    Rig rig(NetworkOutputsOptions{.frames_between_cycles = false, .now = [&now_ms] {
                                      return Steady::time_point(std::chrono::milliseconds(now_ms));
                                  }});
    rig.net.SetUnknownHost("later.invalid");
    rig.Apply({Output(NetProtocol::Sacn, "later.invalid")});
    const int opens = rig.net.Opens();
    now_ms += std::chrono::duration_cast<std::chrono::milliseconds>(kRetryPeriod).count() - 1;
    rig.outputs.ClockMoved();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(rig.net.Opens(), opens) << "not before the retry is due";
    now_ms += 1;
    rig.outputs.ClockMoved();
    EXPECT_TRUE(test_support::WaitFor([&] { return rig.net.Opens() > opens; }));
}

TEST(NetworkOutputs, ApplyKeepsUnchangedOutputsAndDarkensRemovedOnes) {
    Rig rig;
    const NetworkOutputConfig a = Output(NetProtocol::Sacn, "192.0.2.1");
    NetworkOutputConfig b = Output(NetProtocol::Sacn, "192.0.2.2");
    b.universe = 2;  // another stream (one universe is one stream wherever it goes)
    rig.Apply({a, b});
    for (uint64_t c = 1; c <= 3; ++c) {  // the change and its two repeats
        rig.outputs.Show(Frame(c, {1}));
    }
    rig.net.Clear();
    rig.Apply({a});
    // The helper sends the removed output's end: Apply does not wait for it.
    EXPECT_TRUE(test_support::WaitFor([&] { return rig.net.Sent().size() >= 4; }));
    auto sent = rig.net.Sent();
    ASSERT_EQ(sent.size(), 4u) << "the removed sACN output ends its stream";
    for (const auto& d : sent) {
        EXPECT_EQ(d.host, "192.0.2.2");
    }
    rig.net.Clear();
    rig.outputs.Show(Frame(4, {1}));
    EXPECT_TRUE(rig.net.Sent().empty()) << "the kept output saw no change";
}

// Two outputs on one universe are one stream: a change of the second alone is a new stream too.
TEST(NetworkOutputs, EditingTheSecondOutputOfAUniverseMovesItsSlots) {
    Rig rig;
    const NetworkOutputConfig first = Output(NetProtocol::ArtNet, "192.0.2.1");
    NetworkOutputConfig second = first;
    second.start = 101;
    rig.Apply({first, second});
    NetworkOutputConfig moved = second;
    moved.start = 201;
    rig.Apply({first, moved});
    rig.net.Clear();
    const LightFrame frame = Frame(1, {1});
    rig.outputs.Show(frame);
    const auto sent = rig.net.Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes[17 + 1], 255) << "the first output's channel 1";
    EXPECT_EQ(sent[0].bytes[17 + 101], 0) << "the second's old slots are free";
    EXPECT_EQ(sent[0].bytes[17 + 201], 255) << "the second's channel 1 at its new start";
    EXPECT_EQ(rig.outputs.LitColors(), frame.lit_colors) << "the colours of the frame shown";
}

// A protocol the model knows but the network folder makes no sink for (a descriptor added before
// its maker) is inactive with a log line; the other outputs run.
TEST(NetworkOutputs, AProtocolWithoutAMakerIsInactiveAndTheOthersRun) {
    Rig rig(NetworkOutputsOptions{
        .frames_between_cycles = true,
        .make_sink = [](const NetworkOutputConfig& c,
                        const SinkParts& parts) -> std::shared_ptr<StreamSink> {
            return c.protocol == NetProtocol::Sacn ? nullptr : MakeNetworkSink(c, parts);
        }});
    rig.Apply({Output(NetProtocol::Sacn, "192.0.2.1"), Output(NetProtocol::ArtNet, "192.0.2.2")});
    for (uint64_t c = 1; c <= 4; ++c) {
        rig.outputs.Show(
            Frame(c, c % 2 ? std::initializer_list<int>{1} : std::initializer_list<int>{}, 15, 5));
    }
    ASSERT_TRUE(rig.outputs.StartTest({Output(NetProtocol::Sacn, "192.0.2.3")}) == 0)
        << "nothing to test without a sender";
    rig.outputs.StartTest();
    rig.outputs.Show(Frame(5, {}));
    const auto reports = rig.outputs.Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].state, NetState::SendFailed);
    EXPECT_EQ(reports[1].state, NetState::Sending);
    EXPECT_EQ(rig.outputs.Status().state, SinkState::Working);
    const auto sent = rig.net.Sent();
    EXPECT_FALSE(sent.empty());
    for (const auto& d : sent) {
        EXPECT_EQ(d.host, "192.0.2.2");
    }
    const auto lines = rig.Lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("no sender for the protocol") != std::string::npos;
    }));
    rig.outputs.AllOff();
}

// While the dialog saves a list that adds an output, the unchanged one gets every frame of the
// cycles meanwhile. The new output's sink is made while those cycles run.
TEST(NetworkOutputs, AnUnchangedOutputSendsEveryFrameWhileAnotherIsSaved) {
    std::mutex m;
    std::condition_variable cv;
    uint64_t shown = 0;
    bool hold_maker = false;
    Rig rig(NetworkOutputsOptions{
        .frames_between_cycles = false,
        .make_sink = [&](const NetworkOutputConfig& c,
                         const SinkParts& parts) -> std::shared_ptr<StreamSink> {
            std::unique_lock lock(m);
            if (hold_maker) {  // until the cycles have run on for a while
                const uint64_t from = shown;
                cv.wait_for(lock, std::chrono::seconds(5), [&] { return shown >= from + 10; });
            }
            return MakeNetworkSink(c, parts);
        }});
    const NetworkOutputConfig kept = Output(NetProtocol::ArtNet, "192.0.2.1");
    rig.Apply({kept});
    {
        std::lock_guard lock(m);
        hold_maker = true;
    }
    std::atomic<bool> run{true};
    std::thread cycles([&] {
        for (uint64_t c = 1; run && c < 400; ++c) {
            // Every frame differs from the one before, so each is sent.
            rig.outputs.Show(Frame(c, {static_cast<int>(c % 18) + 1}));
            {
                std::lock_guard lock(m);
                shown = c;
            }
            cv.notify_all();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    rig.outputs.Apply({kept, Output(NetProtocol::Ddp, "192.0.2.2")});
    run = false;
    cycles.join();
    std::lock_guard lock(m);
    const auto sent = rig.net.Sent();
    const auto to_kept = std::count_if(sent.begin(), sent.end(),
                                       [](const auto& d) { return d.host == "192.0.2.1"; });
    EXPECT_GE(shown, 10u);
    EXPECT_EQ(to_kept, static_cast<long>(shown)) << "one datagram for each of its frames";
}

// A stream held back sends every frame of the cycles, in their order, that long after its time,
// and the fall between them too; a stream without a hold-back sends each at once.
TEST(NetworkOutputs, AHeldBackStreamSendsEachFrameItsHoldBackLater) {
    constexpr uint64_t kHold = 150;
    Rig rig(NetworkOutputsOptions{.frames_between_cycles = true});
    // The overall hold-back plus each output's Delay, never below 0.
    rig.outputs.SetHoldBack(100);
    NetworkOutputConfig late = Output(NetProtocol::ArtNet, "192.0.2.1");
    SetKeyNumber(late, kDelayKey, static_cast<int>(kHold) - 100);
    NetworkOutputConfig at_once_output = Output(NetProtocol::ArtNet, "192.0.2.2");
    SetKeyNumber(at_once_output, kDelayKey, -500);
    at_once_output.universe = 1;  // one universe is held back as one, wherever it goes
    rig.Apply({late, at_once_output});
    // The lit channel of each datagram to `host` (0: dark, -1: more than one), in order.
    auto lit = [&](const std::string& host) {
        std::vector<int> seen;
        for (const auto& d : rig.net.Sent()) {
            if (d.host != host) {
                continue;
            }
            int ch = 0;
            for (int slot = 1; slot <= kChannelCount; ++slot) {
                if (d.bytes[17 + static_cast<size_t>(slot)] != 0) {
                    ch = ch == 0 ? slot : -1;
                }
            }
            seen.push_back(ch);
        }
        return seen;
    };
    const auto start = std::chrono::steady_clock::now();
    std::vector<int> at_once;
    for (uint64_t c = 1; c <= 4; ++c) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(50 * (c - 1)));
        rig.outputs.Show(Frame(c, {static_cast<int>(c)}));
        at_once.push_back(lit("192.0.2.2").back());
        if (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(kHold)) {
            EXPECT_TRUE(lit("192.0.2.1").empty()) << "nothing before its hold-back, cycle " << c;
        }
    }
    EXPECT_EQ(at_once, (std::vector<int>{1, 2, 3, 4}));
    // The last frame switches channel 4 off at Step 255: dark at once, so no fall follows.
    rig.outputs.Show(Frame(5, {}));
    EXPECT_TRUE(test_support::WaitFor([&] {
        const auto held = lit("192.0.2.1");
        return !held.empty() && held.back() == 0;
    }));
    const std::vector<int> held = lit("192.0.2.1");
    EXPECT_EQ(held, (std::vector<int>{1, 2, 3, 4, 0})) << "every frame, in order";
    EXPECT_EQ(lit("192.0.2.2"), held) << "the same frames as the stream without a hold-back";
}

TEST(NetworkOutputs, TestLightsEachChannelInTurnForHalfASecond) {
    Rig rig;
    rig.Apply({Output(NetProtocol::ArtNet)});
    rig.outputs.StartTest();
    std::vector<int> lit_by_cycle;
    for (uint64_t c = 50; c < 50 + 18 * 10 + 2; ++c) {
        rig.net.Clear();
        rig.outputs.Show(Frame(c, {5}));
        const auto sent = rig.net.Sent();
        if (sent.empty()) {
            lit_by_cycle.push_back(lit_by_cycle.empty() ? -1 : lit_by_cycle.back());
            continue;
        }
        int lit = 0;
        for (int slot = 1; slot <= 18; ++slot) {
            if (sent.back().bytes[17 + static_cast<size_t>(slot)] == 255) {
                lit = lit == 0 ? slot : -2;
            }
        }
        lit_by_cycle.push_back(lit);
    }
    for (int ch = 1; ch <= 18; ++ch) {
        for (int k = 0; k < 10; ++k) {
            EXPECT_EQ(lit_by_cycle[static_cast<size_t>((ch - 1) * 10 + k)], ch) << ch << " " << k;
        }
    }
    EXPECT_EQ(lit_by_cycle[180], 5) << "the music's own frame is back after the test";
    EXPECT_FALSE(rig.outputs.Testing());
}

// The dialog's test: rows as shown, saved or not. A changed row is tested on its own sink while
// the running one to the same node keeps quiet; an unchanged one tests through its running sink;
// a bad or disabled row is left out; the test's own outputs go dark at its end and at StopTest,
// and the running list takes over again.
TEST(NetworkOutputs, TestOfRowsNotSavedLightsThemAloneAndEndsDark) {
    Rig rig;
    const NetworkOutputConfig saved = Output(NetProtocol::ArtNet, "192.0.2.1");
    rig.Apply({saved});
    NetworkOutputConfig changed = saved;
    changed.start = 101;  // the node's slots 101..118 now
    NetworkOutputConfig disabled = Output(NetProtocol::ArtNet, "192.0.2.3");
    disabled.enabled = false;
    NetworkOutputConfig bad = Output(NetProtocol::ArtNet, "192.0.2.4");
    bad.port = 0;
    ASSERT_EQ(rig.outputs.StartTest({changed, disabled, bad}), 1);
    EXPECT_EQ(rig.outputs.TestChannel(), 0) << "nothing lit before the first frame";
    // Which of slots 1..18 and 101..118 the datagrams light, as "a<n>" / "b<n>".
    auto lit = [&](uint64_t cycle) {
        rig.net.Clear();
        rig.outputs.Show(
            Frame(cycle, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}));
        std::string seen;
        for (const auto& d : rig.net.Sent()) {
            EXPECT_NE(d.host, "192.0.2.3");
            EXPECT_NE(d.host, "192.0.2.4");
            std::string one;
            for (int slot = 1; slot <= 18; ++slot) {
                if (d.bytes[17 + static_cast<size_t>(slot)] == 255) {
                    one += "a" + std::to_string(slot);
                }
                if (d.bytes[17 + 100 + static_cast<size_t>(slot)] == 255) {
                    one += "b" + std::to_string(slot);
                }
            }
            seen += (seen.empty() ? "" : "|") + (one.empty() ? "dark" : one);
        }
        return seen;
    };
    // A new sink connects on the helper thread: the same cycle until it sends.
    auto first = [&](uint64_t cycle) {
        std::string seen;
        for (int i = 0; i < 300 && seen.empty(); ++i) {
            seen = lit(cycle);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return seen;
    };
    const std::string all = "a1a2a3a4a5a6a7a8a9a10a11a12a13a14a15a16a17a18";
    EXPECT_EQ(first(100), "b1") << "the changed row alone, channel 1 lit";
    EXPECT_EQ(rig.outputs.TestChannel(), 1);
    EXPECT_EQ(lit(100 + 5 * kTestCyclesPerChannel), "b6");
    EXPECT_EQ(rig.outputs.TestChannel(), 6);
    EXPECT_EQ(lit(100 + 18 * kTestCyclesPerChannel), "dark|" + all)
        << "the tested row ends dark, and the running output is back with the music";
    EXPECT_EQ(rig.outputs.TestChannel(), 0);
    EXPECT_FALSE(rig.outputs.Testing());
    // Dropped, the tested row's sink is sent dark once more, by the helper.
    rig.net.Clear();
    rig.outputs.StopTest();
    EXPECT_TRUE(test_support::WaitFor([&] { return !rig.net.Sent().empty(); }));

    // Through the running sink for an unchanged row; StopTest leaves it running.
    ASSERT_EQ(rig.outputs.StartTest({saved}), 1);
    EXPECT_EQ(lit(500), "a1");
    rig.net.Clear();
    rig.outputs.StopTest();
    EXPECT_TRUE(rig.net.Sent().empty()) << "a running output is not switched off by the test";
    EXPECT_EQ(lit(501), all);

    // StopTest in the middle darkens the test's own outputs.
    ASSERT_EQ(rig.outputs.StartTest({changed}), 1);
    EXPECT_EQ(first(600), "b1");
    rig.net.Clear();
    rig.outputs.StopTest();
    EXPECT_TRUE(test_support::WaitFor([&] { return !rig.net.Sent().empty(); }));
    const auto sent = rig.net.Sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().bytes[17 + 101], 0) << "switched dark at once";
    EXPECT_EQ(rig.outputs.TestChannel(), 0);
    // An exit in the middle of a test darkens the test's own outputs too.
    ASSERT_EQ(rig.outputs.StartTest({changed}), 1);
    EXPECT_EQ(first(700), "b1");
    rig.net.Clear();
    rig.outputs.AllOff();
    for (const auto& d : rig.net.Sent()) {
        EXPECT_EQ(d.bytes[17 + 101], 0);
        EXPECT_EQ(d.bytes[17 + 1], 0);
    }
    EXPECT_EQ(rig.net.Sent().size(), 2u) << "the running output and the test's, once each";
    rig.outputs.StopTest();

    EXPECT_EQ(rig.outputs.StartTest({disabled, bad}), 0) << "nothing to test";
    EXPECT_FALSE(rig.outputs.Testing());
}

// Identify, cycle by cycle: every slot of the chosen output white at full level for five cycles
// and dark for five, three times, whatever the music lights and whatever Brightness says; then
// the output is dark and the test over. Only the chosen output sends.
TEST(NetworkOutputs, IdentifyFlashesEveryLightWhiteThreeTimesThenEnds) {
    Rig rig;
    const NetworkOutputConfig running = Output(NetProtocol::ArtNet, "192.0.2.1");
    rig.Apply({running});
    NetworkOutputConfig chosen = Output(NetProtocol::ArtNet, "192.0.2.2");
    chosen.layout = SlotLayout::Rgb;
    ASSERT_EQ(rig.outputs.StartTest({chosen}, TestKind::Identify), 1);
    // What the chosen node's 54 slots show: "white", "dark" or "mixed"; "none" when nothing
    // reached it. A new sink connects on the helper thread: the first cycle is repeated.
    int others = 0;  // datagrams to the running output while the test runs
    auto seen = [&](uint64_t cycle) {
        rig.net.Clear();
        rig.outputs.Show(Frame(cycle, {2, 5}, /*brightness=*/4));
        std::string what = "none";
        for (const auto& d : rig.net.Sent()) {
            if (d.host != "192.0.2.2") {
                others += rig.outputs.Testing() ? 1 : 0;
                continue;
            }
            int white = 0;
            int dark = 0;
            for (size_t slot = 1; slot <= 54; ++slot) {
                white += d.bytes[17 + slot] == 255 ? 1 : 0;
                dark += d.bytes[17 + slot] == 0 ? 1 : 0;
            }
            what = white == 54 ? "white" : dark == 54 ? "dark" : "mixed";
        }
        return what;
    };
    std::string first = "none";
    for (int i = 0; i < 300 && first == "none"; ++i) {
        first = seen(1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(first, "white");
    for (uint64_t k = 1; k < 2 * kIdentifyHalfCycles * kIdentifyFlashes; ++k) {
        const bool on = k % (2 * kIdentifyHalfCycles) < kIdentifyHalfCycles;
        const std::string what = seen(1000 + k);
        // A frame the same as the last may be left out between repeats.
        if (what != "none") {
            EXPECT_EQ(what, on ? "white" : "dark") << "cycle " << k;
        }
        EXPECT_EQ(rig.outputs.TestFlash(), static_cast<int>(k / (2 * kIdentifyHalfCycles)) + 1)
            << "cycle " << k;
        EXPECT_EQ(rig.outputs.TestChannel(), 0);
    }
    EXPECT_EQ(others, 0) << "only the chosen output sends";
    const std::string end = seen(1030);
    EXPECT_TRUE(end == "dark" || end == "none")
        << end << ": dark at the end, as the last flash left it";
    EXPECT_EQ(rig.outputs.TestFlash(), 0);
    EXPECT_FALSE(rig.outputs.Testing());
    rig.outputs.StopTest();
}

TEST(NetworkOutputs, ANameThatNeverResolvesDelaysNoOtherOutputNorTheEnd) {
    auto shared_net = std::make_shared<RecordingNetwork>();
    RecordingNetwork& net = *shared_net;
    net.Hold("slow-1.invalid");
    net.Hold("slow-2.invalid");
    Log log{LogLevel::Warn, [](std::string_view) {}};
    auto outputs =
        std::make_unique<NetworkOutputs>(shared_net, std::make_shared<OlaDaemon>(), Cid{}, log);
    outputs->Apply({Output(NetProtocol::Sacn, "slow-1.invalid"),
                    Output(NetProtocol::Ddp, "slow-2.invalid"), Output(NetProtocol::ArtNet)});
    bool sending = false;
    for (int i = 0; i < 500 && !sending; ++i) {
        sending = outputs->Reports()[2].state == NetState::Sending;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(sending) << "the good output waited for the slow names";
    EXPECT_EQ(net.Held(), 2);
    EXPECT_EQ(outputs->Reports()[0].state, NetState::Connecting);
    outputs->Show(Frame(1, {1}));
    ASSERT_EQ(net.Sent().size(), 1u);
    EXPECT_EQ(net.Sent()[0].host, "192.0.2.7");

    const auto before = std::chrono::steady_clock::now();
    outputs.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1))
        << "the end waited for the resolver";
    net.Release();  // the abandoned look-ups end now, and what they bring is dropped
}

TEST(NetworkOutputs, OutputsToOneDestinationShareOneSocket) {
    Rig rig;
    NetworkOutputConfig art2 = Output(NetProtocol::ArtNet);
    art2.universe = 2;
    NetworkOutputConfig multicast_a = Output(NetProtocol::Sacn, "");
    NetworkOutputConfig multicast_b = multicast_a;
    multicast_b.start = 100;  // the same group: the same universe
    rig.Apply({Output(NetProtocol::ArtNet), art2, Output(NetProtocol::ArtNet, "192.0.2.8"),
               multicast_a, multicast_b});
    EXPECT_EQ(rig.net.Opens(), 3) << "192.0.2.7, 192.0.2.8 and the group of universe 1";
    rig.outputs.Show(Frame(1, {1}));
    const auto sent = rig.net.Sent();
    ASSERT_EQ(sent.size(), 4u) << "every universe sends its own packets on the shared socket";
    EXPECT_EQ(sent[0].bytes[14], 0);
    EXPECT_EQ(sent[1].host, "192.0.2.8");
    EXPECT_EQ(sent[1].bytes, sent[0].bytes) << "universe 0 is one stream to both nodes";
    EXPECT_EQ(sent[2].bytes[14], 2);
    const Bytes both = E131Slots(sent[3].bytes);
    EXPECT_EQ(both[0], 255) << "the two outputs to universe 1 are one stream";
    EXPECT_EQ(both[99], 255);
}

TEST(NetworkOutputs, EntriesPastTheBoundsAreInactiveWithTheirReason) {
    NetworkOutputConfig big = Output(NetProtocol::Ddp);
    big.pixels = kMaxPixelsPerChannel;
    const int64_t per_big = int64_t{kChannelCount} * kMaxPixelsPerChannel;
    const size_t fit = static_cast<size_t>(kMaxNetworkLeds / per_big);
    ASSERT_GE(fit, 1u);
    std::vector<NetworkOutputConfig> list(fit - 1, big);
    for (size_t i = 0; i < list.size(); ++i) {
        list[i].host = "192.0.2." + std::to_string(20 + i);  // strips of their own: none overlap
    }
    NetworkOutputConfig medium = big;
    medium.pixels = kMaxPixelsPerChannel - 1;
    list.push_back(medium);  // leaves room for one LED a channel
    NetworkOutputConfig off = big;
    off.enabled = false;
    list.push_back(off);  // disabled: drives no LEDs
    list.push_back(big);  // one too many
    NetworkOutputConfig small = Output(NetProtocol::Ddp);
    small.host = "192.0.2.99";
    list.push_back(small);                          // what is left still fits
    while (list.size() < kMaxNetworkOutputs + 4) {  // one universe each: no two overlap
        list.push_back(Output(NetProtocol::Sacn, "192.0.2.9", static_cast<int>(list.size())));
    }
    Rig rig;
    rig.Apply(list);
    const auto r = rig.outputs.Reports();
    ASSERT_EQ(r.size(), list.size());
    for (size_t i = 0; i < r.size(); ++i) {
        ConfigProblem want = ConfigProblem::None;
        if (i == fit + 1) {
            want = ConfigProblem::TooManyLeds;
        } else if (i >= kMaxNetworkOutputs) {
            want = ConfigProblem::TooManyOutputs;
        }
        EXPECT_EQ(r[i].problem, want) << i;
        const NetState state = want != ConfigProblem::None ? NetState::Invalid
                               : i == fit                  ? NetState::Disabled
                                                           : NetState::Sending;
        EXPECT_EQ(r[i].state, state) << i;
    }
    int past = 0;
    for (const auto& l : rig.Lines()) {
        past += l.find("more outputs than 256") != std::string::npos;
    }
    EXPECT_EQ(past, 1) << "one line for all the entries past the bound";
}

// The voluntary context switches of our thread named `name`; -1 when there is none.
long WakeUps(const std::string& name) {
    DIR* d = opendir("/proc/self/task");
    long found = -1;
    while (dirent* e = d != nullptr ? readdir(d) : nullptr) {
        const std::string task = std::string("/proc/self/task/") + e->d_name;
        std::ifstream comm(task + "/comm");
        std::string n;
        if (!std::getline(comm, n) || n != name) {
            continue;
        }
        std::ifstream status(task + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
                found = std::stol(line.substr(line.find(':') + 1));
            }
        }
    }
    if (d != nullptr) {
        closedir(d);
    }
    return found;
}

// Asleep unless something is due; with no output to show it, music (lights that keep falling)
// wakes nothing either.
TEST(NetworkOutputs, TheHelperSleepsWhileNoRetryIsPending) {
    struct Case {
        const char* what;
        std::vector<NetworkOutputConfig> list;
        bool music;  // cycles 50 ms apart, a channel falling in each
    };
    NetworkOutputConfig bad = Output(NetProtocol::Sacn);
    bad.port = 0;
    const Case cases[] = {
        {"nothing configured", {}, false},
        {"every output connected", {Output(NetProtocol::Sacn), Output(NetProtocol::Ddp)}, false},
        {"only bad entries", {bad}, false},
        {"nothing configured, music", {}, true},
        {"only bad entries, music", {bad}, true},
    };
    for (const Case& c : cases) {
        Rig rig(true);  // with the frames between cycles and the discovery
        rig.Apply(c.list);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const long before = WakeUps("orbilux-clock");
        ASSERT_GE(before, 0) << "the helper thread has its name";
        // Music wakes a helper that sends the falls 40 times a second: half a second shows it.
        const uint64_t cycles = c.music ? 10 : 32;
        for (uint64_t cycle = 1; cycle <= cycles; ++cycle) {
            if (c.music) {
                rig.outputs.Show(Frame(cycle, {static_cast<int>(cycle % 18) + 1}, 15, 1));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_LE(WakeUps("orbilux-clock") - before, 1) << c.what;
    }
}

TEST(NetworkOutputs, BetweenCyclesTheHelperSendsTheFallAndTheRepeatsThenSleeps) {
    Rig rig(true);
    rig.Apply({Output(NetProtocol::Sacn), Output(NetProtocol::Ddp)});
    rig.outputs.Show(Frame(1, {1}, 15, 5));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the change's repeats
    rig.net.Clear();
    rig.outputs.Show(Frame(2, {}, 15, 5));  // no more cycles: the helper alone goes on
    // 255 at 5 levels every 10 ms: dark after 0.51 s, a frame every 25 ms meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    std::vector<int> sacn, ddp;
    for (const auto& d : rig.net.Sent()) {
        if (d.port == kE131Port) {
            sacn.push_back(E131Slots(d.bytes)[0]);
        } else {
            ddp.push_back(d.bytes[10]);  // red of the first pixel of channel 1, (1, 2, 3) lit
        }
    }
    ASSERT_GE(sacn.size(), 8u) << "frames between cycles";
    EXPECT_TRUE(rig.outputs.Capabilities().Has(SinkCapability::FadesInHardware));
    EXPECT_TRUE(rig.outputs.Capabilities().Has(SinkCapability::DimsInHardware));
    EXPECT_LE(sacn.size(), 40u) << "not more than 40 a second";
    EXPECT_EQ(sacn.front(), 250) << "the first step at once";
    EXPECT_TRUE(std::is_sorted(sacn.rbegin(), sacn.rend())) << "it only falls";
    EXPECT_EQ(sacn.back(), 0);
    EXPECT_GE(std::count(sacn.begin(), sacn.end(), 0), 3) << "the dark look in three packets";
    ASSERT_GE(ddp.size(), 2u) << "channel 1's red is 1: it changes only on its way to 0";
    EXPECT_EQ(ddp.back(), 0);
    EXPECT_TRUE(std::is_sorted(ddp.rbegin(), ddp.rend()));

    const long before = WakeUps("orbilux-clock");
    const size_t sent = rig.net.Sent().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_LE(WakeUps("orbilux-clock") - before, 1) << "asleep once nothing falls";
    EXPECT_EQ(rig.net.Sent().size(), sent);
}

// Sound sync says what each cycle heard: one packet a cycle, none in the frames the helper sends
// between cycles while a light output's channel falls.
TEST(NetworkOutputs, SoundSyncSendsOnlyTheCyclesWhileALightFalls) {
    Rig rig(true);
    NetworkOutputConfig sync = DefaultConfig(SpecOf(ProtocolFromText("Sound sync")));
    sync.host = "192.0.2.8";
    rig.Apply({Output(NetProtocol::ArtNet, "192.0.2.1"), sync});
    auto count = [&](const std::string& host) {
        const auto sent = rig.net.Sent();
        return std::count_if(sent.begin(), sent.end(),
                             [&](const auto& d) { return d.host == host; });
    };
    long sync_between = 0;
    long art_between = 0;
    constexpr uint64_t kCycles = 8;
    for (uint64_t c = 1; c <= kCycles; ++c) {
        // Channel 1 lit, then off from cycle 3 on at Step 1: it falls for about 2.5 s.
        rig.outputs.Show(
            Frame(c, c < 3 ? std::initializer_list<int>{1} : std::initializer_list<int>{}, 15, 1));
        const long sync_at = count("192.0.2.8");
        const long art_at = count("192.0.2.1");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        sync_between += count("192.0.2.8") - sync_at;
        if (c >= 3) {
            art_between += count("192.0.2.1") - art_at;
        }
    }
    EXPECT_EQ(count("192.0.2.8"), static_cast<long>(kCycles)) << "one packet a cycle";
    EXPECT_EQ(sync_between, 0) << "nothing between the cycles";
    EXPECT_GT(art_between, 0) << "the falling light is sent between the cycles";
}

// A frame with the analysis half a cycle earlier: sound sync sends 40 packets a second, the
// earlier one with the frame and the cycle's own 25 ms later. Held back, each packet goes with
// the lights of its sound: the earlier one 25 ms before the frame's lights (never before the
// frame), the cycle's with them. On a clock the test drives in 5 ms steps; each analysis's level
// tells its packet.
TEST(NetworkOutputs, SoundSyncSendsTwoPacketsACycleHalfACycleApartHeldBackWithTheFrame) {
    using Steady = std::chrono::steady_clock;
    struct Case {
        int64_t hold_back;  // the overall one, ms
        int64_t first_at;   // when a frame's first packet leaves, after the frame
    };
    for (const Case c : {Case{0, 0}, Case{10, 0}, Case{120, 95}}) {
        const int64_t hold = c.first_at;
        SCOPED_TRACE(c.hold_back);
        std::atomic<int64_t> now_ms{1'000'000};
        Rig rig(NetworkOutputsOptions{
            .frames_between_cycles = true,
            .now = [&now_ms] { return Steady::time_point(std::chrono::milliseconds(now_ms)); }});
        NetworkOutputConfig sync = DefaultConfig(SpecOf(ProtocolFromText("Sound sync")));
        sync.host = "192.0.2.8";
        rig.Apply({sync});
        EXPECT_TRUE(rig.outputs.WantsEarlierAnalysis()) << "the cycle is asked for it";
        rig.outputs.SetHoldBack(c.hold_back);
        // Levels 0..255 as WLED reads them: earlier 2c, the cycle's 2c + 1.
        auto levels = [&] {
            std::vector<int> seen;
            for (const auto& d : rig.net.Sent()) {
                SoundSyncPacket p{};
                EXPECT_EQ(d.bytes.size(), p.size());
                std::copy_n(d.bytes.begin(), std::min(d.bytes.size(), p.size()), p.begin());
                seen.push_back(static_cast<int>(std::lround(DecodeSoundSync(p).sample_raw)));
            }
            return seen;
        };
        constexpr int64_t kCycles = 20;  // one second
        const int64_t start = now_ms;
        size_t due = 0;
        for (int64_t t = 0; t < kCycles * 50 + hold + 50; t += 5) {
            now_ms = start + t;
            if (t % 50 == 0 && t / 50 < kCycles) {
                const int64_t c = t / 50 + 1;
                LightFrame f = Frame(static_cast<uint64_t>(c), {});
                f.time_ms = static_cast<uint64_t>(t);
                f.analysis.spectrum.assign(kSpectrumBinCount, 0.0f);
                f.analysis.earlier_spectrum.assign(kSpectrumBinCount, 0.0f);
                f.analysis.earlier_input_level = static_cast<int32_t>(2 * c * 128);
                f.analysis.input_level = static_cast<int32_t>((2 * c + 1) * 128);
                rig.outputs.Show(f);
            } else {
                rig.outputs.ClockMoved();
            }
            // Packets due by now: each frame's first at its time plus the hold-back, the
            // second 25 ms after it.
            due = 0;
            for (int64_t at = hold; at <= t; at += 25) {
                due += at - hold < kCycles * 50 ? 1 : 0;
            }
            EXPECT_TRUE(test_support::WaitFor([&] { return rig.net.Sent().size() >= due; }))
                << "at " << t << " ms";
            EXPECT_EQ(rig.net.Sent().size(), due) << "none early, at " << t << " ms";
        }
        EXPECT_EQ(due, static_cast<size_t>(2 * kCycles)) << "40 a second";
        std::vector<int> expected;
        for (int n = 2; n < 2 + 2 * kCycles; ++n) {
            expected.push_back(n);
        }
        EXPECT_EQ(levels(), expected) << "every analysis once, in the order of its samples";
    }
}

// Without the earlier analysis (a sink shown on its own) the stream stays at a packet a cycle,
// and nothing asks for the second transform while no output sends sound sync.
TEST(NetworkOutputs, OnlySoundSyncAsksForTheEarlierAnalysis) {
    Rig rig;
    rig.Apply({Output(NetProtocol::ArtNet, "192.0.2.1")});
    EXPECT_FALSE(rig.outputs.WantsEarlierAnalysis());
    EXPECT_EQ(rig.outputs.StartTest({DefaultConfig(SpecOf(ProtocolFromText("Sound sync")))}), 1);
    EXPECT_TRUE(rig.outputs.WantsEarlierAnalysis()) << "a sound-sync row under test";
    rig.outputs.StopTest();
    EXPECT_FALSE(rig.outputs.WantsEarlierAnalysis());
}

// The dialog's rows under test form streams as the running list does: two rows on one universe
// are one packet; rows whose slots overlap are left out.
TEST(NetworkOutputs, TestOfRowsOnOneUniverseIsOneStream) {
    Rig rig;
    NetworkOutputConfig dimmers = Output(NetProtocol::ArtNet, "192.0.2.1");
    NetworkOutputConfig rgb = dimmers;
    rgb.layout = SlotLayout::Rgb;
    rgb.start = 101;
    NetworkOutputConfig over = dimmers;
    over.start = 10;
    EXPECT_EQ(rig.outputs.StartTest({dimmers, over}), 0) << "overlapping rows test nothing";
    ASSERT_EQ(rig.outputs.StartTest({dimmers, rgb}), 2);
    std::vector<RecordingNetwork::Datagram> sent;
    for (int i = 0; i < 300 && sent.empty(); ++i) {  // the test's sink connects on the helper
        rig.net.Clear();
        rig.outputs.Show(Frame(100, {}));
        sent = rig.net.Sent();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(sent.size(), 1u) << "one packet for both rows";
    const auto& b = sent[0].bytes;
    EXPECT_EQ(b[kArtDmxHeaderSize], 255) << "the dimmers' channel 1";
    EXPECT_EQ(b[kArtDmxHeaderSize + 100], 1) << "the rgb part's channel 1, red";
    EXPECT_EQ(b[kArtDmxHeaderSize + 1], 0) << "channel 2 is not lit by the test yet";
}

TEST(NetworkOutputs, OverlappingOutputsAreInactiveWithOneLineAndTheOthersRun) {
    Rig rig;
    NetworkOutputConfig a = Output(NetProtocol::Sacn);
    NetworkOutputConfig b = a;
    b.start = 10;
    NetworkOutputConfig c = a;
    c.layout = SlotLayout::Rgb;
    c.start = 101;
    rig.Apply({a, c, b});
    const auto r = rig.outputs.Reports();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].problem, ConfigProblem::OverlapsOutput);
    EXPECT_EQ(r[0].overlaps, 3);
    EXPECT_EQ(r[2].overlaps, 1);
    EXPECT_EQ(r[0].state, NetState::Invalid);
    EXPECT_EQ(r[1].state, NetState::Sending);
    int lines = 0;
    for (const auto& l : rig.Lines()) {
        lines += l.find("overlap") != std::string::npos;
    }
    EXPECT_EQ(lines, 1);
    rig.outputs.Show(Frame(1, {1}));
    const auto sent = rig.net.Sent();
    ASSERT_EQ(sent.size(), 1u);
    const Bytes slots = E131Slots(sent[0].bytes);
    EXPECT_EQ(slots[0], 0) << "the overlapping dimmers send nothing";
    EXPECT_EQ(slots[100], 1) << "the rgb part runs";
}

TEST(NetworkOutputs, EveryProtocolOfTheModelsTableHasAMaker) {
    Rig rig;
    for (const NetProtocolSpec* spec : NetProtocols()) {
        NetworkOutputConfig c = DefaultConfig(*spec);
        c.host = "192.0.2.7";
        const SinkParts parts{{&c, 1},
                              "Orbilux",
                              rig.shared_net,
                              std::make_shared<OlaDaemon>(),
                              Cid{},
                              std::make_shared<SocketPool>(),
                              std::make_shared<OlaLinks>(),
                              std::make_shared<NetWake>(),
                              rig.log};
        EXPECT_NE(MakeNetworkSink(c, parts), nullptr) << spec->protocol.Name();
    }
}

}  // namespace
}  // namespace orbilux
