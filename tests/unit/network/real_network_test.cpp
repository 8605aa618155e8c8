// The network outputs on real sockets against real peers, all inside a network namespace that
// this test process makes for itself: OLA's olad (run as an unprivileged user) receives sACN,
// Art-Net and the OLA client stream and its recorder says what arrived; a DDP receiver and an
// sACN multicast listener in the test decode the packets themselves.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <thread>

#include "network/artdmx_packet.h"
#include "network/ddp_packet.h"
#include "network/network_outputs.h"
#include "platform/linux/ola_daemon.h"
#include "platform/linux/posix_network.h"
#include "support/olad_server.h"
#include "support/private_network.h"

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

NetworkOutputConfig Output(NetProtocol p, std::string host, int universe) {
    NetworkOutputConfig c;
    c.protocol = p;
    c.protocol_text = std::string(ProtocolText(p));
    c.host = std::move(host);
    c.port = DefaultPort(p);
    c.universe = universe;
    c.start = DefaultStart(p);
    return c;
}

LightFrame Frame(uint64_t cycle, std::initializer_list<int> lit) {
    LightFrame f;
    f.cycle = cycle;
    for (int ch : lit) {
        f.bank[static_cast<size_t>(ch)] = 1;
    }
    for (int ch = 1; ch <= kChannelCount; ++ch) {
        f.lit_colors[static_cast<size_t>(ch - 1)] =
            static_cast<uint32_t>(ch + 256 * 2 * ch + 65536 * 3 * ch);
    }
    return f;
}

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
    PosixNetwork net;
    OlaDaemon daemon;
    NetworkOutputs outputs{net, daemon, Cid{1, 2, 3}, log};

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
    void Play(uint64_t from, uint64_t count, std::initializer_list<int> lit) {
        for (uint64_t c = from; c < from + count; ++c) {
            outputs.Show(Frame(c, lit));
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
    EXPECT_TRUE(rig.WaitFor(2, NetState::SendFailed)) << "a broadcast address is refused";
    EXPECT_TRUE(subnet.Drain(200).empty()) << "nothing was broadcast";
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

}  // namespace
}  // namespace orbilux

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!GTEST_FLAG_GET(list_tests)) {
        orbilux::g_private = orbilux::test::EnterPrivateNetwork(&orbilux::g_why);
    }
    return RUN_ALL_TESTS();
}
