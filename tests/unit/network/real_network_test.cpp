// SPDX-License-Identifier: GPL-3.0-or-later
// The network outputs on real sockets against real peers, all inside a network namespace that
// this test process makes for itself: OLA's olad (run as an unprivileged user) receives sACN,
// Art-Net and the OLA client stream and its recorder says what arrived; a DDP receiver and an
// sACN multicast listener in the test decode the packets themselves.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>

#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "model/net_protocol.h"
#include "network/artdmx_packet.h"
#include "network/ddp_packet.h"
#include "network/light_finder.h"
#include "network/network_outputs.h"
#include "network/status_line.h"
#include "platform/linux/network/descriptor_reserve.h"

#include "network/sound_sync_analysis.h"
#include "network/sound_sync_packet.h"
#include "platform/linux/network/ola_daemon.h"
#include "platform/linux/network/posix_network.h"
#include "support/child_process.h"
#include "support/fake_mdns_browser.h"
#include "support/olad_server.h"
#include "support/private_network.h"
#include "unit/network/network_entries.h"
#include "unit/network/wled_audio_receiver.h"

namespace orbilux {
namespace {

using Bytes = std::vector<uint8_t>;
using test::OladServer;

bool g_private = false;
std::string g_why;

#define REQUIRE_PRIVATE_NETWORK()                                 \
    do {                                                          \
        if (!g_private) {                                         \
            GTEST_SKIP() << "no private network here: " << g_why; \
        }                                                         \
    } while (0)

using test::Frame;
using test::Output;

// A UDP socket of the test bound to `address`:`port`, optionally in a multicast group.
class Receiver {
  public:
    Receiver(const char* address, uint16_t port, const char* group = nullptr) {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        const int big = 4 << 20;
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, group != nullptr ? group : address, &a.sin_addr);
        bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        if (group != nullptr) {
            ip_mreq m{};
            inet_pton(AF_INET, group, &m.imr_multiaddr);
            inet_pton(AF_INET, address, &m.imr_interface);
            bound_ = bound_ && setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) == 0;
        }
    }
    ~Receiver() { close(fd_); }
    bool Bound() const { return bound_; }
    // One datagram, with the time it arrived; none within `ms`.
    std::optional<std::pair<std::chrono::steady_clock::time_point, Bytes>> Next(int ms) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) {
            return std::nullopt;
        }
        Bytes b(65536);
        const ssize_t n = recv(fd_, b.data(), b.size(), 0);
        const auto at = std::chrono::steady_clock::now();
        if (n < 0) {
            return std::nullopt;
        }
        b.resize(static_cast<size_t>(n));
        return std::make_pair(at, std::move(b));
    }
    // Every datagram that arrives within `ms` of the last one.
    std::vector<Bytes> Drain(int ms = 300) {
        std::vector<Bytes> got;
        pollfd p{fd_, POLLIN, 0};
        while (poll(&p, 1, ms) > 0) {
            Bytes b(65536);
            const ssize_t n = recv(fd_, b.data(), b.size(), 0);
            if (n < 0) {
                break;
            }
            b.resize(static_cast<size_t>(n));
            got.push_back(std::move(b));
        }
        return got;
    }

  private:
    int fd_ = -1;
    bool bound_ = false;
};

struct Rig {
    Log log{LogLevel::Warn, [](std::string_view) {}};
    NetworkOutputs outputs{std::make_shared<PosixNetwork>(), std::make_shared<OlaDaemon>(),
                           Cid{1, 2, 3}, log};

    bool WaitFor(size_t index, NetState state, int ms = 8000) {
        for (int i = 0; i < ms / 20; ++i) {
            const auto r = outputs.Reports();
            if (index < r.size() && r[index].state == state) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // Cycles at the program's pace, so that olad sees a stream.
    void Play(uint64_t from, uint64_t count, std::initializer_list<int> lit, int brightness = 15,
              int step = 255) {
        for (uint64_t c = from; c < from + count; ++c) {
            outputs.Show(Frame(c, lit, brightness, step));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
};

// The last frame the recorder saw on `universe`, padded to 512 slots.
Bytes LastOf(const std::vector<OladServer::Frame>& frames, unsigned universe, size_t back = 0) {
    std::vector<Bytes> of;
    for (const auto& f : frames) {
        if (f.universe == universe) {
            Bytes s = f.slots;
            s.resize(512, 0);
            of.push_back(std::move(s));
        }
    }
    if (of.size() <= back) {
        return {};
    }
    return of[of.size() - 1 - back];
}

Bytes Expect(std::initializer_list<std::pair<size_t, uint8_t>> slots) {
    Bytes b(512, 0);
    for (auto [slot, v] : slots) {
        b[slot - 1] = v;
    }
    return b;
}

TEST(RealNetwork, OladReceivesSacnUnicastMulticastAndArtNetAndExitDarkensEverySlot) {
    REQUIRE_PRIVATE_NETWORK();
    OladServer olad;
    ASSERT_TRUE(olad.Start()) << olad.LogText();
    ASSERT_TRUE(olad.PatchInput("E1.31", 0, 1));
    ASSERT_TRUE(olad.PatchInput("E1.31", 1, 3));
    ASSERT_TRUE(olad.PatchInput("ArtNet", 0, 2));  // olad listens on port-address 2 then
    ASSERT_TRUE(olad.StartRecording({1, 2, 3}));

    Rig rig;
    NetworkOutputConfig sacn = Output(NetProtocol::Sacn, test::kPeerAddress, 1);
    NetworkOutputConfig multicast = Output(NetProtocol::Sacn, "", 3);
    multicast.start = 495;
    NetworkOutputConfig art = Output(NetProtocol::ArtNet, test::kPeerAddress, 2);
    art.layout = SlotLayout::Rgb;
    art.start = 101;
    rig.outputs.Apply({sacn, multicast, art});
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(rig.WaitFor(i, NetState::Sending)) << i;
    }
    rig.Play(1, 20, {1, 18});
    rig.outputs.AllOff();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto frames = olad.StopRecording();

    // The last lit frame is the one before the final dark one.
    EXPECT_EQ(LastOf(frames, 1, 1), Expect({{1, 255}, {18, 255}}));
    EXPECT_EQ(LastOf(frames, 3, 1), Expect({{495, 255}, {512, 255}}));
    EXPECT_EQ(LastOf(frames, 2, 1),
              Expect({{101, 1}, {102, 2}, {103, 3}, {152, 18}, {153, 36}, {154, 54}}));
    for (unsigned u : {1u, 2u, 3u}) {
        EXPECT_EQ(LastOf(frames, u), Bytes(512, 0)) << "universe " << u << " after exit";
    }
}

// Slot 1's values on `universe` in the order olad got them, repeats left out.
std::vector<int> SlotOneChanges(const std::vector<OladServer::Frame>& frames, unsigned universe) {
    std::vector<int> values;
    for (const auto& f : frames) {
        const int v = f.universe == universe && !f.slots.empty() ? f.slots[0] : -1;
        if (v >= 0 && (values.empty() || values.back() != v)) {
            values.push_back(v);
        }
    }
    return values;
}

TEST(RealNetwork, OladSeesTheBrightnessAndTheFallOfEachStep) {
    REQUIRE_PRIVATE_NETWORK();
    OladServer olad;
    ASSERT_TRUE(olad.Start()) << olad.LogText();
    ASSERT_TRUE(olad.PatchInput("E1.31", 0, 1));
    ASSERT_TRUE(olad.PatchInput("E1.31", 1, 2));
    ASSERT_TRUE(olad.StartRecording({1, 2}));
    struct Case {
        unsigned universe;
        int step;
    };
    const Case cases[] = {{1, 5}, {2, 255}};
    for (const Case& c : cases) {
        Rig rig;
        rig.outputs.Apply(
            {Output(NetProtocol::Sacn, test::kPeerAddress, static_cast<int>(c.universe))});
        ASSERT_TRUE(rig.WaitFor(0, NetState::Sending));
        rig.Play(1, 10, {1}, 7, c.step);
        rig.Play(11, 20, {}, 7, c.step);  // the tone has stopped
    }
    const auto frames = olad.StopRecording();
    const std::vector<int> slow = SlotOneChanges(frames, 1);
    ASSERT_FALSE(slow.empty());
    const auto lit = std::find(slow.begin(), slow.end(), 119);
    ASSERT_NE(lit, slow.end()) << "Brightness 7 lights at 119";
    std::vector<int> between(lit + 1, slow.end());
    ASSERT_FALSE(between.empty());
    EXPECT_EQ(between.back(), 0);
    between.pop_back();
    EXPECT_GE(between.size(), 3u) << "Step 5 passes through values on its way to 0";
    EXPECT_TRUE(std::is_sorted(between.rbegin(), between.rend()));
    const std::vector<int> fast = SlotOneChanges(frames, 2);
    const auto lit_fast = std::find(fast.begin(), fast.end(), 119);
    ASSERT_NE(lit_fast, fast.end());
    EXPECT_EQ(std::vector<int>(lit_fast, fast.end()), (std::vector<int>{119, 0}))
        << "Step 255: from lit to dark in one frame";
}

TEST(RealNetwork, TwoOutputsOnOneSacnUniverseAreOneStream) {
    REQUIRE_PRIVATE_NETWORK();
    Receiver peer(test::kPeerAddress, kE131Port);
    ASSERT_TRUE(peer.Bound());
    Rig rig;
    NetworkOutputConfig dimmers = Output(NetProtocol::Sacn, test::kPeerAddress, 4);
    NetworkOutputConfig rgb = dimmers;
    rgb.layout = SlotLayout::Rgb;
    rgb.start = 101;
    rig.outputs.Apply({dimmers, rgb});
    ASSERT_TRUE(rig.WaitFor(0, NetState::Sending));
    ASSERT_TRUE(rig.WaitFor(1, NetState::Sending));
    for (uint64_t c = 1; c <= 12; ++c) {
        rig.outputs.Show(Frame(c, {1, static_cast<int>(2 + c % 2)}));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const auto got = peer.Drain();
    ASSERT_GE(got.size(), 12u);
    for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].size(), 126u + 512u) << i;
        EXPECT_EQ(got[i][114], 4) << i;
        EXPECT_EQ(got[i][126 + 0], 255) << "the dimmers' part in packet " << i;
        EXPECT_EQ(got[i][126 + 100], 1) << "the rgb part in packet " << i;
        if (i > 0) {
            EXPECT_EQ(got[i][111], static_cast<uint8_t>(got[i - 1][111] + 1)) << i;
        }
    }
}

TEST(RealNetwork, SacnStreamEndsWithThreeTerminatedPackets) {
    REQUIRE_PRIVATE_NETWORK();
    Receiver listener(test::kPeerAddress, kE131Port, "239.255.0.7");
    ASSERT_TRUE(listener.Bound());
    Rig rig;
    rig.outputs.Apply({Output(NetProtocol::Sacn, "", 7)});
    ASSERT_TRUE(rig.WaitFor(0, NetState::Sending));
    rig.outputs.Show(Frame(1, {3}));
    rig.outputs.AllOff();
    const auto got = listener.Drain();
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0][126 + 2], 255);
    for (size_t i = 1; i < 5; ++i) {
        EXPECT_EQ(Bytes(got[i].begin() + 126, got[i].end()), Bytes(512, 0)) << i;
        EXPECT_EQ(got[i][112], i == 1 ? 0 : 0x40) << i;
        EXPECT_EQ(got[i][111], i) << i;
        EXPECT_EQ(got[i][114], 7) << i;
    }
}

TEST(RealNetwork, DdpReceiverAssemblesALongStrip) {
    REQUIRE_PRIVATE_NETWORK();
    Receiver wled(test::kPeerAddress, kDdpPort);
    ASSERT_TRUE(wled.Bound());
    Rig rig;
    NetworkOutputConfig ddp = Output(NetProtocol::Ddp, test::kPeerAddress, 1);
    ddp.pixels = 1000;
    rig.outputs.Apply({ddp});
    ASSERT_TRUE(rig.WaitFor(0, NetState::Sending));
    rig.outputs.Show(Frame(1, {2, 18}));
    const auto got = wled.Drain();
    // Decode as a receiver does: place each packet's data at its offset, show on push.
    Bytes strip(18 * 1000 * 3, 0xEE);
    int pushes = 0;
    for (const Bytes& p : got) {
        ASSERT_GE(p.size(), 10u);
        EXPECT_EQ(p[0] & 0xC0, 0x40) << "version 1";
        const size_t offset = static_cast<size_t>(p[4] << 24 | p[5] << 16 | p[6] << 8 | p[7]);
        const size_t length = static_cast<size_t>(p[8] << 8 | p[9]);
        ASSERT_EQ(p.size(), 10 + length);
        ASSERT_LE(length, 1440u);
        ASSERT_LE(offset + length, strip.size());
        std::copy(p.begin() + 10, p.end(), strip.begin() + static_cast<std::ptrdiff_t>(offset));
        pushes += (p[0] & 0x01) != 0;
    }
    EXPECT_EQ(got.size(), 38u);
    EXPECT_EQ(pushes, 1);
    EXPECT_EQ(got.back()[0] & 0x01, 1) << "push on the last packet";
    for (int ch = 1; ch <= 18; ++ch) {
        const bool lit = ch == 2 || ch == 18;
        for (int px : {0, 999}) {
            const size_t at = static_cast<size_t>(((ch - 1) * 1000 + px) * 3);
            const Bytes want = lit ? Bytes{static_cast<uint8_t>(ch), static_cast<uint8_t>(2 * ch),
                                           static_cast<uint8_t>(3 * ch)}
                                   : Bytes{0, 0, 0};
            EXPECT_EQ(Bytes(strip.begin() + static_cast<std::ptrdiff_t>(at),
                            strip.begin() + static_cast<std::ptrdiff_t>(at + 3)),
                      want)
                << "channel " << ch << " pixel " << px;
        }
    }
}

// On real sockets to a strip in the test's own namespace: a mirrored strip gets channel 1 at both
// ends; Identify then flashes every LED white three times, dark between, and the music's frame
// comes back after it.
TEST(RealNetwork, AMirroredStripArrivesAndIdentifyFlashesItWhite) {
    REQUIRE_PRIVATE_NETWORK();
    Receiver strip(test::kPeerAddress, kDdpPort);
    ASSERT_TRUE(strip.Bound());
    Rig rig;
    NetworkOutputConfig ddp = Output(NetProtocol::Ddp, test::kPeerAddress, 1);
    ddp.pixels = 2;
    SetKeyText(ddp, kOrderKey, "mirror");
    rig.outputs.Apply({ddp});
    ASSERT_TRUE(rig.WaitFor(0, NetState::Sending));
    const Bytes red1{1, 2, 3};  // channel 1's colour in the test frames
    rig.outputs.Show(Frame(1, {1}));
    auto got = strip.Next(1000);
    ASSERT_TRUE(got);
    Bytes leds(got->second.begin() + 10, got->second.end());
    ASSERT_EQ(leds.size(), 72u * 3) << "18 channels of 2 LEDs, twice";
    for (size_t led : {0u, 1u, 70u, 71u}) {
        EXPECT_EQ(Bytes(leds.begin() + static_cast<std::ptrdiff_t>(led * 3),
                        leds.begin() + static_cast<std::ptrdiff_t>(led * 3 + 3)),
                  red1)
            << "LED " << led;
    }
    EXPECT_EQ(std::count(leds.begin(), leds.end(), 0), static_cast<std::ptrdiff_t>(68 * 3));
    (void)strip.Drain(100);

    ASSERT_EQ(rig.outputs.StartTest({ddp}, TestKind::Identify), 1);
    // What each datagram showed: W all white, D all dark, M anything else; runs of one kept once.
    std::string seen;
    for (uint64_t c = 0; c < 2 * kIdentifyHalfCycles * kIdentifyFlashes; ++c) {
        rig.outputs.Show(Frame(100 + c, {1}));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (const Bytes& d : strip.Drain(5)) {
            const Bytes body(d.begin() + 10, d.end());
            const auto white = std::count(body.begin(), body.end(), 255);
            const auto dark = std::count(body.begin(), body.end(), 0);
            const char now = white == static_cast<std::ptrdiff_t>(body.size())  ? 'W'
                             : dark == static_cast<std::ptrdiff_t>(body.size()) ? 'D'
                                                                                : 'M';
            if (seen.empty() || seen.back() != now) {
                seen += now;
            }
        }
    }
    EXPECT_EQ(seen, "WDWDWD");
    rig.outputs.Show(Frame(200, {1}));  // the test's dark end, then the music's frame
    const std::vector<Bytes> after = strip.Drain(300);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(Bytes(after.back().begin() + 10, after.back().begin() + 13), red1)
        << "the music's frame again";
    EXPECT_FALSE(rig.outputs.Testing());
    rig.outputs.AllOff();
}

// Two strips side by side, one with Delay 200 and one without: each look the first receiver
// sees, the second sees 200 ms later (within 15 ms), on real sockets and the real clock.
TEST(RealNetwork, AnOutputWithADelaySendsTheSameLooksThatMuchLater) {
    REQUIRE_PRIVATE_NETWORK();
    constexpr uint16_t kPromptPort = 4048;
    constexpr uint16_t kLatePort = 4049;
    Receiver prompt(test::kPeerAddress, kPromptPort);
    Receiver late(test::kPeerAddress, kLatePort);
    ASSERT_TRUE(prompt.Bound() && late.Bound());
    Rig rig;
    NetworkOutputConfig a = Output(NetProtocol::Ddp, test::kPeerAddress);
    a.port = kPromptPort;
    NetworkOutputConfig b = a;
    b.port = kLatePort;
    SetKeyNumber(b, kDelayKey, 200);
    rig.outputs.Apply({a, b});
    ASSERT_TRUE(rig.WaitFor(0, NetState::Sending) && rig.WaitFor(1, NetState::Sending));

    // The lit channel of each look, by when it first arrived.
    using Arrivals = std::map<int, std::chrono::steady_clock::time_point>;
    auto listen = [](Receiver& r, Arrivals& got) {
        while (auto d = r.Next(600)) {
            const Bytes& p = d->second;
            if (p.size() < 10 + 54) {
                continue;
            }
            int lit = 0;
            for (int ch = 1; ch <= 18; ++ch) {
                lit = p[10 + static_cast<size_t>(ch - 1) * 3] != 0 ? ch : lit;
            }
            got.emplace(lit, d->first);
        }
    };
    Arrivals at_prompt, at_late;
    std::thread t1([&] { listen(prompt, at_prompt); });
    std::thread t2([&] { listen(late, at_late); });
    const auto start = std::chrono::steady_clock::now();
    for (uint64_t c = 1; c <= 18; ++c) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(50 * (c - 1)));
        LightFrame f = Frame(c, {static_cast<int>(c)});
        f.time_ms = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now() - start)
                                              .count());
        rig.outputs.Show(f);
    }
    t1.join();
    t2.join();
    for (int ch = 1; ch <= 18; ++ch) {
        ASSERT_TRUE(at_prompt.count(ch) && at_late.count(ch)) << "look " << ch;
        const auto later =
            std::chrono::duration_cast<std::chrono::milliseconds>(at_late[ch] - at_prompt[ch]);
        EXPECT_NEAR(static_cast<double>(later.count()), 200.0, 15.0) << "look " << ch;
    }
}

// Without a multicast route, WLED's group is reached only by the interface the entry names; the
// packets come one a cycle, 44 bytes each, counted, and end with a silent one at exit.
TEST(RealNetwork, SoundSyncMulticastLeavesByItsInterfaceWithoutARouteAndStopsAtExit) {
    REQUIRE_PRIVATE_NETWORK();
    ASSERT_EQ(test::RunCommand({"ip", "route", "del", "224.0.0.0/4"}), 0);
    struct PutRouteBack {
        ~PutRouteBack() {
            (void)test::RunCommand({"ip", "route", "add", "224.0.0.0/4", "dev", "orbx1"});
        }
    } put_back;
    Receiver wled(test::kPeerAddress, 11988, "239.0.0.1");
    ASSERT_TRUE(wled.Bound());
    const NetworkOutputConfig routed = DefaultConfig(SpecOf(ProtocolFromText("Sound sync")));
    NetworkOutputConfig chosen = routed;
    SetKeyText(chosen, kInterfaceKey, "orbx1");
    Rig rig;
    rig.outputs.Apply({chosen, routed});
    ASSERT_TRUE(rig.WaitFor(0, NetState::Sending));
    EXPECT_TRUE(rig.WaitFor(1, NetState::NoRoute)) << "no interface named and no route";

    std::vector<float> spectrum(2048, 0.0f);
    spectrum[186] = 0.1f;                            // 1001 Hz
    const int channel_7 = GeqChannels(spectrum)[7];  // its value: sound_sync_test
    ASSERT_GT(channel_7, 0);
    constexpr uint64_t kCycles = 30;
    for (uint64_t c = 1; c <= kCycles; ++c) {
        LightFrame f = Frame(c, {});  // no channel lit: the packets carry the sound alone
        f.analysis.input_level = 16384;
        f.analysis.spectrum = spectrum;
        rig.outputs.Show(f);
    }
    rig.outputs.AllOff();
    const auto got = wled.Drain();
    ASSERT_EQ(got.size(), kCycles + 1);
    for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].size(), kSoundSyncPacketSize) << i;
        SoundSyncPacket p{};
        std::copy(got[i].begin(), got[i].end(), p.begin());
        EXPECT_EQ(Bytes(p.begin(), p.begin() + 6), (Bytes{'0', '0', '0', '0', '2', 0})) << i;
        const SoundSyncFields f = DecodeSoundSync(p);
        EXPECT_EQ(f.frame_counter, i) << i;
        const bool last = i == kCycles;
        EXPECT_EQ(f.sample_raw, last ? 0.0f : 127.5f) << i;
        EXPECT_EQ(f.geq[7], last ? 0 : channel_7) << i;
        EXPECT_NEAR(f.fft_major_peak, last ? 1.0f : 1001.3f, 0.1f) << i;
    }
    EXPECT_TRUE(wled.Drain(500).empty()) << "nothing goes out after the end";
}

// Frames at the cycle's pace with the earlier analysis: a WLED receives 40 packets a second,
// about 25 ms apart, each the sound of its own half cycle (the earlier a 1001 Hz tone at half the
// level, the cycle's the same tone at full), then the silent one at exit.
TEST(RealNetwork, SoundSyncReachesAWledFortyTimesASecond) {
    REQUIRE_PRIVATE_NETWORK();
    Receiver socket(test::kPeerAddress, 11988);
    ASSERT_TRUE(socket.Bound());
    NetworkOutputConfig sync = DefaultConfig(SpecOf(ProtocolFromText("Sound sync")));
    sync.host = test::kPeerAddress;
    Rig rig;
    rig.outputs.Apply({sync});
    ASSERT_TRUE(rig.WaitFor(0, NetState::Sending));

    std::vector<float> spectrum(2048, 0.0f);
    spectrum[186] = 0.1f;  // 1001 Hz
    using Steady = std::chrono::steady_clock;
    std::vector<std::pair<Steady::time_point, Bytes>> got;
    std::atomic<bool> done{false};
    std::thread listen([&] {
        while (!done) {
            if (auto d = socket.Next(50)) {
                got.push_back(std::move(*d));
            }
        }
    });
    constexpr uint64_t kCycles = 40;  // two seconds
    const auto start = Steady::now();
    for (uint64_t c = 1; c <= kCycles; ++c) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(50 * (c - 1)));
        LightFrame f = Frame(c, {});
        f.analysis.input_level = 16384;
        f.analysis.spectrum = spectrum;
        f.analysis.earlier_input_level = 8192;
        f.analysis.earlier_spectrum = spectrum;
        rig.outputs.Show(f);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    rig.outputs.AllOff();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    done = true;
    listen.join();

    ASSERT_EQ(got.size(), 2 * kCycles + 1);
    test::WledAudioReceiver wled;
    std::vector<int64_t> gaps;
    for (size_t i = 0; i < got.size(); ++i) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(got[i].first - start);
        ASSERT_TRUE(wled.Receive(got[i].second, static_cast<uint32_t>(ms.count()))) << i;
        const bool last = i == 2 * kCycles;
        EXPECT_EQ(wled.volume_raw, last ? 0 : i % 2 == 0 ? 63 : 127) << i;
        EXPECT_NEAR(wled.major_peak, last ? 1.0f : 1001.3f, 0.1f) << i;
        if (i > 0 && !last) {
            gaps.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(got[i].first -
                                                                                 got[i - 1].first)
                               .count());
        }
    }
    std::nth_element(gaps.begin(), gaps.begin() + static_cast<long>(gaps.size() / 2), gaps.end());
    const int64_t median = gaps[gaps.size() / 2];
    EXPECT_GE(median, 20) << "evenly, not two at once";
    EXPECT_LE(median, 30);
}

TEST(RealNetwork, StatusesOfUnreachableTargets) {
    REQUIRE_PRIVATE_NETWORK();
    Receiver subnet("0.0.0.0", kArtNetPort);
    Rig rig;
    rig.outputs.Apply({
        Output(NetProtocol::ArtNet, "198.51.100.1", 0),  // no route in here
        Output(NetProtocol::Ddp, "no-such-host.invalid", 1),
        Output(NetProtocol::ArtNet, "192.0.2.255", 0),  // the veth subnet's broadcast
    });
    EXPECT_TRUE(rig.WaitFor(0, NetState::NoRoute));
    EXPECT_TRUE(rig.WaitFor(1, NetState::HostNotFound));
    rig.outputs.Show(Frame(1, {1}));
    EXPECT_TRUE(rig.WaitFor(2, NetState::Broadcast)) << "a broadcast address is refused";
    EXPECT_TRUE(subnet.Drain(200).empty()) << "nothing was broadcast";
}

// The WLED stand-in (tests/support/wled_standin.py), on the peer's address unless told.
class WledStandIn {
  public:
    // `more`: further arguments (--audio-sync receive ...).
    WledStandIn(const std::string& name, int leds, std::vector<std::string> more = {},
                const std::string& address = test::kPeerAddress) {
        log_ =
            "/tmp/orbilux-wled-" + std::to_string(getpid()) + "-" + address + "-" + name + ".log";
        std::vector<std::string> argv = {"python3",
                                         ORBILUX_SOURCE_DIR "/tests/support/wled_standin.py",
                                         address,
                                         "--name",
                                         name,
                                         "--leds",
                                         std::to_string(leds)};
        argv.insert(argv.end(), more.begin(), more.end());
        pid_ = test::SpawnChild({.argv = std::move(argv), .log = log_, .truncate_log = true});
        for (int i = 0; i < 100 && !ready_; ++i) {
            std::ifstream f(log_);
            std::string line;
            ready_ = std::getline(f, line) && line == "ready";
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~WledStandIn() {
        test::EndChild(pid_, SIGTERM);
        unlink(log_.c_str());
    }
    bool Ready() const { return ready_; }

  private:
    std::string log_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

// What each output's status says, in the report and in the log: the errors the system hands
// back on later sends, and what the device behind the host says of itself.
TEST(RealNetwork, StatusesTellWhatTheHostAndTheDeviceSaid) {
    REQUIRE_PRIVATE_NETWORK();
    WledStandIn wled("Kitchen", 60);
    ASSERT_TRUE(wled.Ready());
    OladServer olad;
    olad.NameArtNetNode("Stage-DMX");
    ASSERT_TRUE(olad.Start()) << olad.LogText();
    Receiver plain_ddp("127.0.0.1", kDdpPort);  // a DDP receiver with no JSON API
    ASSERT_TRUE(plain_ddp.Bound());

    std::vector<std::string> lines;
    std::mutex m;
    Log log{LogLevel::Info, [&](std::string_view l) {
                std::lock_guard lock(m);
                lines.emplace_back(l);
            }};
    auto outputs = std::make_unique<NetworkOutputs>(std::make_shared<PosixNetwork>(),
                                                    std::make_shared<OlaDaemon>(), Cid{}, log);
    struct Case {
        NetworkOutputConfig config;
        NetState state;
        std::string status;  // the log line ends with it
    };
    NetworkOutputConfig strip = Output(NetProtocol::Ddp, test::kPeerAddress);
    strip.pixels = 3;  // 54 LEDs
    NetworkOutputConfig closed = Output(NetProtocol::Ddp, test::kPeerAddress);
    closed.port = 4049;
    const std::vector<Case> cases = {
        {Output(NetProtocol::Ddp, "192.0.2.77"), NetState::HostDown, "host does not answer"},
        {closed, NetState::NothingListens, "nothing listens on port 4049"},
        {Output(NetProtocol::ArtNet, "192.0.2.255"), NetState::Broadcast,
         "a broadcast address: enter the node's own address"},
        {strip, NetState::Sending,
         "sending to Kitchen (WLED 0.14.4, 60 LEDs); the strip has 60 LEDs; 54 are lit"},
        {Output(NetProtocol::ArtNet, test::kPeerAddress), NetState::Sending,
         "sending to node Stage-DMX"},
        {Output(NetProtocol::Ddp, "127.0.0.1"), NetState::Sending,
         "sending (no answer from the device)"},
    };
    std::vector<NetworkOutputConfig> list;
    for (const Case& c : cases) {
        list.push_back(c.config);
    }
    outputs->Apply(list);
    // The keep-alive pace, until every status has settled (a missing neighbour takes 3 s).
    bool settled = false;
    for (uint64_t cycle = 1; cycle < 400 && !settled; ++cycle) {
        outputs->Show(Frame(cycle, {1}));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto reports = outputs->Reports();
        settled = true;
        for (size_t i = 0; i < cases.size(); ++i) {
            settled = settled && reports[i].state == cases[i].state &&
                      StatusLine(reports[i]) == cases[i].status;
        }
    }
    const auto reports = outputs->Reports();
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(reports[i].state, cases[i].state) << i;
        EXPECT_EQ(StatusLine(reports[i]), cases[i].status) << i;
        std::lock_guard lock(m);
        const std::string output =
            " " + cases[i].config.host + ":" + std::to_string(cases[i].config.port);
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& l) {
                                    return l.find(output) != std::string::npos &&
                                           l.ends_with(": " + cases[i].status + "\n");
                                }),
                  1)
            << "logged once:" << output << ": " << cases[i].status;
    }
    EXPECT_EQ(reports[3].device.leds, 60);
    EXPECT_TRUE(LedCountDiffers(reports[3].config, reports[3].device));
    EXPECT_FALSE(plain_ddp.Drain(100).empty()) << "a device that does not answer is sent to";

    const auto before = std::chrono::steady_clock::now();
    outputs->AllOff();
    outputs.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1))
        << "the end waited for a device check";
}

// A sound-sync output with two chosen WLEDs sends each the packets by unicast, and says what each
// one's audio-reactive usermod reports: Kitchen receives, Hall is set to send.
TEST(RealNetwork, SoundSyncToChosenWledsSaysWhichOfThemReceive) {
    REQUIRE_PRIVATE_NETWORK();
    WledStandIn kitchen("Kitchen", 60, {"--audio-sync", "receive"});
    WledStandIn hall("Hall", 30, {"--audio-sync", "send"}, "127.0.0.1");
    ASSERT_TRUE(kitchen.Ready());
    ASSERT_TRUE(hall.Ready());
    Receiver hall_socket("127.0.0.1", 11988);  // what reaches Hall, which does not listen
    ASSERT_TRUE(hall_socket.Bound());
    Log log{LogLevel::Warn, [](std::string_view) {}};
    auto network = std::make_shared<PosixNetwork>();
    NetworkOutputs outputs(network, std::make_shared<OlaDaemon>(), Cid{}, log);
    NetworkOutputConfig sync = DefaultConfig(SpecOf(ProtocolFromText("Sound sync")));
    SetKeyText(sync, kTargetsKey, std::string(test::kPeerAddress) + ", 127.0.0.1");
    outputs.Apply({sync});
    const std::string said =
        "sending; Kitchen receives the sound; Hall is not set to receive (Sync mode)";
    std::string status;
    constexpr uint64_t kCycles = 20;
    for (uint64_t c = 1; c < 200 && (c <= kCycles || status != said); ++c) {
        LightFrame f = Frame(c, {});
        f.analysis.input_level = 16384;
        f.analysis.spectrum.assign(2048, 0.0f);
        f.analysis.earlier_input_level = 16384;
        f.analysis.earlier_spectrum.assign(2048, 0.0f);
        outputs.Show(f);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        status = StatusLine(outputs.Reports()[0]);
    }
    EXPECT_EQ(status, said);
    const std::string received =
        network->HttpGet(test::kPeerAddress, 80, "/received", std::chrono::seconds(2)).body;
    const size_t at = received.find("\"sound\": ");
    ASSERT_NE(at, std::string::npos) << received;
    // Two packets a frame, to each; the first frame may come before the sockets are open.
    EXPECT_GE(std::stoi(received.substr(at + 9)), static_cast<int>(2 * kCycles - 2)) << received;
    EXPECT_GE(hall_socket.Drain(100).size(), 2 * kCycles - 2);
    outputs.AllOff();
}

// An output that asks for more LEDs than the WLED has sends only the strip's own once the WLED
// has said its length, and says so.
TEST(RealNetwork, NoMoreIsSentThanTheStripHas) {
    REQUIRE_PRIVATE_NETWORK();
    WledStandIn wled("Kitchen", 60);
    ASSERT_TRUE(wled.Ready());
    Log log{LogLevel::Warn, [](std::string_view) {}};
    auto network = std::make_shared<PosixNetwork>();
    NetworkOutputs outputs(network, std::make_shared<OlaDaemon>(), Cid{}, log);
    NetworkOutputConfig strip = Output(NetProtocol::Ddp, test::kPeerAddress);
    strip.pixels = 1000;  // 18,000 LEDs
    outputs.Apply({strip});
    const auto received = [&](const char* path) {
        return network->HttpGet(test::kPeerAddress, 80, path, std::chrono::seconds(2)).body;
    };
    bool answered = false;
    for (uint64_t cycle = 1; cycle < 200 && !answered; ++cycle) {
        outputs.Show(Frame(cycle, {1, 18}));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        answered = outputs.Reports()[0].device.leds == 60;
    }
    ASSERT_TRUE(answered);
    EXPECT_EQ(StatusLine(outputs.Reports()[0]),
              "sending to Kitchen (WLED 0.14.4, 60 LEDs); the strip has 60 LEDs; this output "
              "asks for 18000");
    (void)received("/reset");
    for (uint64_t cycle = 200; cycle < 210; ++cycle) {
        outputs.Show(Frame(cycle, {1 + static_cast<int>(cycle % 2), 18}));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the stand-in's own thread
    const std::string counted = received("/received");
    EXPECT_EQ(counted.find("\"packets\": 0,"), std::string::npos) << counted;
    EXPECT_NE(counted.find("\"furthest\": 60}"), std::string::npos) << counted;
    outputs.AllOff();
}

// Pixels = auto lights the whole strip the WLED reports, and nothing past it.
TEST(RealNetwork, AutoPixelsLightTheWholeStrip) {
    REQUIRE_PRIVATE_NETWORK();
    WledStandIn wled("Kitchen", 60);
    ASSERT_TRUE(wled.Ready());
    Log log{LogLevel::Warn, [](std::string_view) {}};
    auto network = std::make_shared<PosixNetwork>();
    NetworkOutputs outputs(network, std::make_shared<OlaDaemon>(), Cid{}, log);
    NetworkOutputConfig strip = Output(NetProtocol::Ddp, test::kPeerAddress);
    strip.pixels = kAutoPixels;
    outputs.Apply({strip});
    bool answered = false;
    for (uint64_t cycle = 1; cycle < 200 && !answered; ++cycle) {
        outputs.Show(Frame(cycle, {1, 18}));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        answered = outputs.Reports()[0].device.leds == 60;
    }
    ASSERT_TRUE(answered);
    EXPECT_EQ(StatusLine(outputs.Reports()[0]), "sending to Kitchen (WLED 0.14.4, 60 LEDs)")
        << "nothing dark, nothing past the end";
    (void)network->HttpGet(test::kPeerAddress, 80, "/reset", std::chrono::seconds(2));
    for (uint64_t cycle = 200; cycle < 210; ++cycle) {
        outputs.Show(Frame(cycle, {1 + static_cast<int>(cycle % 2), 18}));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string counted =
        network->HttpGet(test::kPeerAddress, 80, "/received", std::chrono::seconds(2)).body;
    EXPECT_NE(counted.find("\"furthest\": 60}"), std::string::npos) << counted;
    outputs.AllOff();
}

// An address added without a broadcast address ("ip addr add .../24" without "brd") polls the
// subnet's broadcast from its prefix, not the machine's own address.
TEST(RealNetwork, AnInterfaceWithoutBrdBroadcastsToItsSubnet) {
    REQUIRE_PRIVATE_NETWORK();
    ASSERT_EQ(
        test::RunCommand({"ip", "link", "add", "orbb0", "type", "veth", "peer", "name", "orbb1"}),
        0);
    ASSERT_EQ(test::RunCommand({"ip", "addr", "add", "198.51.100.7/24", "dev", "orbb0"}), 0);
    ASSERT_EQ(test::RunCommand({"ip", "addr", "add", "203.0.113.9/32", "dev", "orbb0"}), 0);
    ASSERT_EQ(test::RunCommand({"ip", "link", "set", "orbb0", "up"}), 0);
    ASSERT_EQ(test::RunCommand({"ip", "link", "set", "orbb1", "up"}), 0);
    PosixNetwork network;
    const auto interfaces = network.BroadcastInterfaces();
    (void)test::RunCommand({"ip", "link", "del", "orbb0"});
    std::vector<BroadcastInterface> dummy;
    std::copy_if(interfaces.begin(), interfaces.end(), std::back_inserter(dummy),
                 [](const BroadcastInterface& i) { return i.name == "orbb0"; });
    EXPECT_EQ(dummy, (std::vector<BroadcastInterface>{{"orbb0", "198.51.100.7", "198.51.100.255"}}))
        << "the /32 has no subnet";
}

// Find against real devices: the JSON API of two WLED stand-ins and olad's Art-Net node, polled
// on both ends of the veth pair (so the node answers twice). One stand-in shares the node's
// address, as a WLED that answers the ArtPoll too: that is one light, by two protocols. Only
// mDNS is scripted (announced on two interfaces, as avahi-daemon would pass it on).
TEST(RealNetwork, FindNamesEachLightOnceAndAddsOnlyWhatTheListLacks) {
    REQUIRE_PRIVATE_NETWORK();
    WledStandIn kitchen("Kitchen", 60, {}, "192.0.2.1");
    WledStandIn porch("Porch", 30);
    ASSERT_TRUE(kitchen.Ready());
    ASSERT_TRUE(porch.Ready());
    OladServer olad;
    olad.NameArtNetNode("Stage-DMX");
    ASSERT_TRUE(olad.Start()) << olad.LogText();
    test::FakeMdnsBrowser mdns;
    for (const char* host : {"wled-kitchen.local", "wled-kitchen-2.local"}) {
        mdns.Announce(kWledServiceType, {"Kitchen", host, "192.0.2.1", 80});
    }
    mdns.Announce(kWledServiceType, {"Porch", "wled-porch.local", test::kPeerAddress, 80});
    PosixNetwork network;

    const FoundLights found = FindLights(network, mdns, "");
    const std::vector<FoundLight> want = {
        {NetProtocol::Ddp, "192.0.2.1", "Kitchen", "0.14.4", 60, 0},
        {NetProtocol::Ddp, test::kPeerAddress, "Porch", "0.14.4", 30, 0},
        {NetProtocol::ArtNet, "192.0.2.1", "Stage-DMX", "", 0, 0},
    };
    ASSERT_EQ(found.lights, want) << "each answer once, in Find's order";

    // The dialog drives Porch already; everything chosen adds Kitchen alone, as a strip.
    const std::vector<NetworkOutputConfig> rows = {Output(NetProtocol::Ddp, test::kPeerAddress)};
    EXPECT_EQ((std::vector<bool>{Listed(found.lights[0], rows), Listed(found.lights[1], rows),
                                 Listed(found.lights[2], rows)}),
              (std::vector<bool>{false, true, false}));
    const std::vector<NetworkOutputConfig> added = EntriesToAdd(found.lights, {0, 1, 2}, rows);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].protocol, NetProtocol::Ddp);
    EXPECT_EQ(added[0].host, "192.0.2.1");
    EXPECT_EQ(added[0].pixels, kAutoPixels);
    std::vector<NetworkOutputConfig> after = rows;
    after.push_back(added[0]);
    EXPECT_TRUE(EntriesToAdd(found.lights, {2, 0, 1}, after).empty()) << "nothing twice";
}

// Only PollBroadcast reaches a broadcast address, and the reply port is bound only while a poll
// waits: before and after it a program of the test binds it alone.
TEST(RealNetwork, OnlyTheBroadcastPollBroadcastsAndTheReplyPortIsHeldOnlyWhileWaiting) {
    REQUIRE_PRIVATE_NETWORK();
    constexpr uint16_t kPollPort = 7101, kReplyPort = 7102;
    Receiver everyone("0.0.0.0", kPollPort);
    ASSERT_TRUE(everyone.Bound());
    PosixNetwork network;
    const auto interfaces = network.BroadcastInterfaces();
    const auto veth = std::find_if(interfaces.begin(), interfaces.end(),
                                   [](const BroadcastInterface& i) { return i.name == "orbx0"; });
    ASSERT_NE(veth, interfaces.end());
    EXPECT_EQ(veth->address, "192.0.2.1");
    EXPECT_EQ(veth->broadcast, "192.0.2.255");
    Poll poll;
    poll.to = veth->broadcast;
    poll.port = kPollPort;
    poll.datagram = {1, 2, 3};
    poll.reply_port = kReplyPort;
    poll.local = veth->address;
    poll.wait = std::chrono::milliseconds(300);

    EXPECT_TRUE(network.PollUnicast(poll).empty());
    EXPECT_TRUE(everyone.Drain(100).empty()) << "a unicast poll went to a broadcast address";

    // A reply sent to the reply port while the poll waits comes back with its sender.
    std::thread replier([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(kReplyPort);
        inet_pton(AF_INET, "192.0.2.1", &to.sin_addr);
        const uint8_t reply[] = {9, 9};
        sendto(fd, reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        close(fd);
    });
    const auto got = network.PollBroadcast(poll);
    replier.join();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes, (Bytes{9, 9}));
    const auto heard = everyone.Drain(100);
    ASSERT_EQ(heard.size(), 1u) << "the broadcast poll arrived once";
    EXPECT_EQ(heard[0], (Bytes{1, 2, 3}));

    // Bound without SO_REUSEADDR: refused while anyone else holds the port.
    const int alone = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(kReplyPort);
    EXPECT_EQ(bind(alone, reinterpret_cast<sockaddr*>(&a), sizeof a), 0)
        << "the reply port is still held after the poll";
    close(alone);
}

// A stream of other datagrams on the reply port (a node broadcasting ArtDmx) neither ends the
// poll nor hides the one reply awaited after it.
TEST(RealNetwork, APollKeepsOnlyWhatItWaitsForHoweverMuchElseArrives) {
    REQUIRE_PRIVATE_NETWORK();
    constexpr uint16_t kPollPort = 7103, kReplyPort = 7104;
    PosixNetwork network;
    Poll poll;
    poll.to = "192.0.2.2";
    poll.port = kPollPort;
    poll.datagram = {1};
    poll.reply_port = kReplyPort;
    poll.local = "192.0.2.1";
    poll.wait = std::chrono::milliseconds(1500);
    poll.keep = [](const Received& r) { return !r.bytes.empty() && r.bytes[0] == 9; };
    std::thread streamer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(kReplyPort);
        inet_pton(AF_INET, "192.0.2.1", &to.sin_addr);
        const uint8_t other[530] = {7};
        for (int i = 0; i < 3000; ++i) {
            sendto(fd, other, sizeof other, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            if (i % 100 == 99) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        const uint8_t reply[] = {9, 1};
        sendto(fd, reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        close(fd);
    });
    const auto got = network.PollUnicast(poll);
    streamer.join();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes, (Bytes{9, 1}));
    EXPECT_EQ(got[0].from, "192.0.2.1");
}

// A closed port that opens: the status clears, and says so once.
TEST(RealNetwork, AnErrorOfEarlierSendsClearsWhenSendingWorksAgain) {
    REQUIRE_PRIVATE_NETWORK();
    std::vector<std::string> lines;
    std::mutex m;
    Log log{LogLevel::Info, [&](std::string_view l) {
                std::lock_guard lock(m);
                lines.emplace_back(l);
            }};
    NetworkOutputs outputs(std::make_shared<PosixNetwork>(), std::make_shared<OlaDaemon>(), Cid{},
                           log);
    NetworkOutputConfig sacn = Output(NetProtocol::Sacn, test::kPeerAddress, 1);
    outputs.Apply({sacn});
    uint64_t cycle = 1;
    const auto play_until = [&](NetState want, int cycles) {
        for (int i = 0; i < cycles; ++i, ++cycle) {
            outputs.Show(Frame(cycle, {static_cast<int>(1 + cycle % 18)}));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (outputs.Reports()[0].state == want) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(play_until(NetState::NothingListens, 100));
    {
        Receiver listener(test::kPeerAddress, kE131Port);
        ASSERT_TRUE(listener.Bound());
        EXPECT_TRUE(play_until(NetState::Sending, 400)) << "cleared after kProblemHold";
    }
    std::lock_guard lock(m);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) {
                                return l.ends_with(": nothing listens on port 5568\n");
                            }),
              1);
}

TEST(RealNetwork, OlaOutputWaitsForOladAndFollowsItComingAndGoing) {
    REQUIRE_PRIVATE_NETWORK();
    Rig rig;
    NetworkOutputConfig ola = Output(NetProtocol::Ola, "", 5);
    ola.start = 10;
    rig.outputs.Apply({ola});
    ASSERT_TRUE(rig.WaitFor(0, NetState::NoDaemon));
    EXPECT_EQ(rig.outputs.Status().state, SinkState::Lost);

    OladServer olad;
    ASSERT_TRUE(olad.Start()) << olad.LogText();
    ASSERT_TRUE(rig.WaitFor(0, NetState::Sending, 10000)) << "retried within a few seconds";
    ASSERT_TRUE(olad.StartRecording({5}));
    rig.Play(1, 10, {1, 4});
    rig.outputs.AllOff();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto frames = olad.StopRecording();
    EXPECT_EQ(LastOf(frames, 5, 1), Expect({{10, 255}, {13, 255}}));
    EXPECT_EQ(LastOf(frames, 5), Bytes(512, 0));

    olad.Stop();
    rig.Play(20, 30, {2});
    EXPECT_TRUE(rig.WaitFor(0, NetState::NoDaemon)) << "a daemon that went away shows";
}

TEST(RealNetwork, AStoppedOladNeverStallsTheCycleAndTheNewestFrameGoesOutWhenItIsBack) {
    REQUIRE_PRIVATE_NETWORK();
    OladServer olad;
    ASSERT_TRUE(olad.Start()) << olad.LogText();
    Rig rig;
    rig.outputs.Apply({Output(NetProtocol::Ola, "", 6)});
    ASSERT_TRUE(rig.WaitFor(0, NetState::Sending));
    olad.Pause();
    // Far more changed frames than olad's stream buffers hold while it does not read.
    constexpr uint64_t kFrames = 200000;
    std::atomic<uint64_t> shown{0};
    std::thread cycle([&] {
        for (uint64_t c = 1; c <= kFrames; ++c) {
            rig.outputs.Show(Frame(c, {static_cast<int>(1 + c % 17)}));
            shown = c;
        }
    });
    for (int i = 0; i < 200 && shown < kFrames; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const uint64_t while_stopped = shown;
    olad.Resume();
    cycle.join();
    EXPECT_EQ(while_stopped, kFrames) << "Show waited for the stopped daemon";

    ASSERT_TRUE(olad.StartRecording({6}));
    rig.Play(kFrames + 1, 80, {18});  // four seconds: long enough for a reconnect
    const auto frames = olad.StopRecording();
    EXPECT_EQ(LastOf(frames, 6), Expect({{18, 255}}));
}

// Our threads named `name`.
int ThreadsNamed(const std::string& name) {
    int n = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string got;
        n += std::getline(comm, got) && got == name;
    }
    return n;
}

TEST(RealNetwork, OlaOutputsToOneDaemonShareOneConnectionAndThread) {
    REQUIRE_PRIVATE_NETWORK();
    OladServer olad;
    ASSERT_TRUE(olad.Start()) << olad.LogText();
    Rig rig;
    NetworkOutputConfig rgb = Output(NetProtocol::Ola, "", 6);
    rgb.layout = SlotLayout::Rgb;
    rig.outputs.Apply({Output(NetProtocol::Ola, "", 5), rgb});
    ASSERT_TRUE(rig.WaitFor(0, NetState::Sending));
    ASSERT_TRUE(rig.WaitFor(1, NetState::Sending));
    ASSERT_TRUE(olad.StartRecording({5, 6}));
    rig.Play(1, 10, {2});
    EXPECT_EQ(ThreadsNamed("orbilux-ola"), 1);
    const auto frames = olad.StopRecording();
    EXPECT_EQ(LastOf(frames, 5), Expect({{2, 255}}));
    EXPECT_EQ(LastOf(frames, 6), Expect({{4, 2}, {5, 4}, {6, 6}}));
}

// A listening socket that never accepts, its backlog full: a connect to it waits for minutes.
class DeafListener {
  public:
    explicit DeafListener(uint16_t port) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            listen(listener_, 0) != 0) {
            return;
        }
        for (int i = 0; i < 8 && !full_; ++i) {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            clients_.push_back(fd);
            if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                continue;
            }
            pollfd p{fd, POLLOUT, 0};
            full_ = poll(&p, 1, 300) == 0;  // still waiting: the backlog is full
        }
    }
    ~DeafListener() {
        for (int fd : clients_) {
            close(fd);
        }
        close(listener_);
    }
    bool Full() const { return full_; }

  private:
    int listener_ = -1;
    std::vector<int> clients_;
    bool full_ = false;
};

TEST(RealNetwork, ADaemonThatNeverAcceptsDelaysNoOtherOutputNorTheEnd) {
    REQUIRE_PRIVATE_NETWORK();
    constexpr uint16_t kDeafPort = 9111;
    DeafListener deaf(kDeafPort);
    ASSERT_TRUE(deaf.Full());
    Receiver peer(test::kPeerAddress, kE131Port);
    ASSERT_TRUE(peer.Bound());
    auto rig = std::make_unique<Rig>();
    NetworkOutputConfig ola = Output(NetProtocol::Ola, "", 1);
    ola.port = kDeafPort;
    NetworkOutputConfig ola2 = ola;
    ola2.universe = 2;
    rig->outputs.Apply({ola, ola2, Output(NetProtocol::Sacn, test::kPeerAddress, 1)});
    ASSERT_TRUE(rig->WaitFor(2, NetState::Sending, 3000));
    rig->outputs.Show(Frame(1, {4}));
    EXPECT_EQ(peer.Drain(200).size(), 3u) << "a change goes out in three packets";
    EXPECT_EQ(rig->outputs.Reports()[0].state, NetState::Connecting);
    const auto before = std::chrono::steady_clock::now();
    rig->outputs.AllOff();
    rig.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1))
        << "the final all-off or the end waited for the daemon";
}

// Runs `body` in a child process and gives its exit status; a child that takes longer than
// `seconds` is killed (-1): it hung.
int InChild(int seconds, const std::function<int()>& body) {
    // Detached threads of earlier tests (a device check still waiting for its reply) end within
    // a few seconds; a fork beside them is what the thread sanitizer cannot follow.
    for (int i = 0; i < 100 && std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                             std::filesystem::directory_iterator{}) > 1;
         ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const pid_t pid = fork();
    if (pid == 0) {
        _exit(body());
    }
    for (int i = 0; i < seconds * 20; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

TEST(RealNetwork, OutOfDescriptorsTheOutputsSaySoAndNothingHangs) {
    REQUIRE_PRIVATE_NETWORK();
    const int result = InChild(30, [] {
        // A few descriptors beyond those open now and the reserve the outputs leave to the rest
        // of the program, far fewer than outputs to distinct peers.
        int open_now = 0;
        for (int fd = 0; fd < 1024; ++fd) {
            open_now += fcntl(fd, F_GETFD) != -1;
        }
        const rlim_t limit = static_cast<rlim_t>(open_now + kDescriptorReserve + 24);
        const rlimit low{limit, limit};
        if (setrlimit(RLIMIT_NOFILE, &low) != 0) {
            return 10;
        }
        std::vector<std::string> lines;
        std::mutex m;
        Log log{LogLevel::Warn, [&](std::string_view l) {
                    std::lock_guard lock(m);
                    lines.emplace_back(l);
                }};
        auto outputs = std::make_unique<NetworkOutputs>(std::make_shared<PosixNetwork>(),
                                                        std::make_shared<OlaDaemon>(), Cid{}, log);
        std::vector<NetworkOutputConfig> list;
        for (int i = 0; i < 60; ++i) {
            NetworkOutputConfig c = Output(NetProtocol::ArtNet, test::kPeerAddress, 0);
            c.port = 7000 + i;  // each its own destination, so each its own socket
            list.push_back(c);
        }
        list.push_back(Output(NetProtocol::Ola, "", 1));
        outputs->Apply(list);
        int sending = 0, failed = 0, waiting = 1;
        for (int i = 0; i < 250 && waiting > 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            sending = failed = waiting = 0;
            for (const auto& r : outputs->Reports()) {
                sending += r.state == NetState::Sending;
                failed += r.state == NetState::SendFailed || r.state == NetState::NoDaemon;
                waiting += r.state == NetState::Connecting;
            }
        }
        if (waiting > 0) {
            return 11;
        }
        if (sending == 0 || failed == 0) {
            return 12;
        }
        bool told = false;
        {
            std::lock_guard lock(m);
            for (const auto& l : lines) {
                told = told || l.find("Too many open files") != std::string::npos;
            }
        }
        if (!told) {
            return 13;
        }
        // The rest of the program (the window system's shared memory, font files) still gets
        // the descriptors it asks for.
        std::vector<int> spare;
        for (int i = 0; i < kDescriptorReserve - 8; ++i) {
            spare.push_back(fcntl(0, F_DUPFD_CLOEXEC, 0));
        }
        const bool reserve_kept = std::find(spare.begin(), spare.end(), -1) == spare.end();
        for (int fd : spare) {
            if (fd >= 0) {
                close(fd);
            }
        }
        if (!reserve_kept) {
            return 15;
        }
        outputs->Show(Frame(1, {1}));
        outputs->Apply(list);  // the dialog's save, out of descriptors as well
        outputs->AllOff();
        const auto before = std::chrono::steady_clock::now();
        outputs.reset();
        return std::chrono::steady_clock::now() - before < std::chrono::seconds(1) ? 0 : 14;
    });
    EXPECT_EQ(result, 0)
        << "-1: hung; 11: still connecting; 12: no output sent or none failed; "
           "13: no log line says why; 14: the end waited; 15: the reserve was used";
}

// The peer's half of the multicast case: in a namespace of its own, with only its veth end, it
// waits up to 13 s for a data packet of universe 9 and a discovery packet listing it. Exit bits:
// 1 data, 2 discovery.
int MulticastPeer(int ready_fd, int go_fd) {
    if (unshare(CLONE_NEWNET) != 0) {
        return 100;
    }
    char c = 1;
    if (write(ready_fd, &c, 1) != 1 || read(go_fd, &c, 1) != 1) {  // orbm1 moves in meanwhile
        return 101;
    }
    for (const std::vector<std::string>& step :
         {std::vector<std::string>{"ip", "addr", "add", "198.51.100.2/24", "dev", "orbm1"},
          {"ip", "link", "set", "orbm1", "up"}}) {
        if (test::RunCommand(step) != 0) {
            return 102;
        }
    }
    Receiver data("198.51.100.2", kE131Port, "239.255.0.9");
    Receiver discovery("198.51.100.2", kE131Port, "239.255.250.214");
    if (!data.Bound() || !discovery.Bound()) {
        return 103;
    }
    if (write(ready_fd, &c, 1) != 1) {
        return 104;
    }
    int got = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(13);
    while (got != 3 && std::chrono::steady_clock::now() < until) {
        for (const Bytes& p : data.Drain(100)) {
            got |= p.size() == 126 + 512 && p[113] == 0 && p[114] == 9 && p[126] == 255 ? 1 : 0;
        }
        for (const Bytes& p : discovery.Drain(100)) {
            const bool lists = p.size() == 122 && p[18 + 3] == 8 && p[120] == 0 && p[121] == 9;
            got |= lists ? 2 : 0;
        }
    }
    return got;
}

TEST(RealNetwork, TheMulticastInterfaceByNameOrAddressAndNoneThatDoesNotExist) {
    REQUIRE_PRIVATE_NETWORK();
    PosixNetwork network;
    struct Case {
        const char* interface_name;
        OpenError error;
        std::string leaves_by;
    };
    const Case cases[] = {
        {"orbx0", OpenError::None, "orbx0"},
        {"192.0.2.1", OpenError::None, "orbx0"},
        {"", OpenError::None, "orbx1"},  // the multicast route's
        {"nosuch0", OpenError::Failed, ""},
        {"198.51.100.77", OpenError::Failed, ""},  // an address of no interface here
    };
    for (const Case& c : cases) {
        OpenResult r = network.Open({"239.255.0.1", kE131Port, true, 1, c.interface_name});
        EXPECT_EQ(r.error, c.error) << c.interface_name << ": " << r.detail;
        EXPECT_EQ(r.socket ? r.socket->LeavesBy() : std::string(), c.leaves_by) << c.interface_name;
    }
}

TEST(RealNetwork, MulticastByItsInterfaceWithoutAnyRouteReachesThePeerWithDiscovery) {
    REQUIRE_PRIVATE_NETWORK();
    const int status = InChild(30, [] {
        // A namespace of its own: a veth pair, no default and no multicast route.
        if (unshare(CLONE_NEWNET) != 0) {
            return 110;
        }
        for (const std::vector<std::string>& step :
             {std::vector<std::string>{"ip", "link", "set", "lo", "up"},
              {"ip", "link", "add", "orbm0", "type", "veth", "peer", "name", "orbm1"},
              {"ip", "addr", "add", "198.51.100.1/24", "dev", "orbm0"},
              {"ip", "link", "set", "orbm0", "up"}}) {
            if (test::RunCommand(step) != 0) {
                return 111;
            }
        }
        int ready[2], go[2];
        if (pipe(ready) != 0 || pipe(go) != 0) {
            return 112;
        }
        const pid_t peer = fork();
        if (peer == 0) {
            _exit(MulticastPeer(ready[1], go[0]));
        }
        char c = 0;
        if (read(ready[0], &c, 1) != 1 ||
            test::RunCommand({"ip", "link", "set", "orbm1", "netns", std::to_string(peer)}) != 0 ||
            write(go[1], &c, 1) != 1 || read(ready[0], &c, 1) != 1) {
            kill(peer, SIGKILL);
            waitpid(peer, nullptr, 0);
            return 113;
        }
        int result = 0;
        {
            Rig rig;
            NetworkOutputConfig chosen = Output(NetProtocol::Sacn, "", 9);
            SetKeyText(chosen, kInterfaceKey, "orbm0");
            NetworkOutputConfig by_route = Output(NetProtocol::Sacn, "", 10);
            rig.outputs.Apply({chosen, by_route});
            // Generous bounds: a loaded machine may take seconds to run the connect steps.
            if (!rig.WaitFor(0, NetState::Sending, 10000)) {
                result |= 8;
            }
            if (!rig.WaitFor(1, NetState::NoRoute, 10000)) {
                result |= 16;  // without the key: no route, as the status says
            }
            if (rig.outputs.Reports()[0].via != "orbm0") {
                result |= 32;
            }
            rig.Play(1, 20, {1});
        }
        int peer_status = 0;
        waitpid(peer, &peer_status, 0);
        const int got = WIFEXITED(peer_status) ? WEXITSTATUS(peer_status) : 0;
        return result | (got == 3 ? 0 : 64 + got);
    });
    EXPECT_EQ(status, 0) << "8: not sending, 16: the routeless output did not say so, 32: the "
                            "interface not named, 64 + 1: data, + 2: discovery arrived";
}

}  // namespace
}  // namespace orbilux

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!GTEST_FLAG_GET(list_tests)) {
        orbilux::g_private = orbilux::test::EnterPrivateNetwork(&orbilux::g_why);
    }
    return RUN_ALL_TESTS();
}
