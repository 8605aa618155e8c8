// SPDX-License-Identifier: GPL-3.0-or-later
// Find, apart from the sockets: what the mDNS browse, the strips' JSON replies and the ArtPoll
// replies become in the list, with a network that answers as the devices would.
#include "network/light_finder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "network/artdmx_packet.h"
#include "network/artpoll_packet.h"
#include "network/wled_info.h"
#include "support/fake_mdns_browser.h"

namespace orbilux {
namespace {

using Bytes = std::vector<uint8_t>;

// The device questions answered from tables: JSON bodies by host, ArtPoll replies by the
// broadcast address polled. Every question is logged.
class AnsweringNetwork final : public Network {
  public:
    std::map<std::string, std::string> bodies;             // host -> /json/info body
    std::map<std::string, std::vector<Received>> replies;  // broadcast address -> datagrams
    std::vector<BroadcastInterface> interfaces;

    OpenResult Open(const Destination&) override { return {nullptr, OpenError::Failed, "no"}; }
    Reply HttpGet(const std::string& host, uint16_t port, const std::string& path,
                  std::chrono::milliseconds timeout) override {
        std::lock_guard lock(mutex_);
        asked_.push_back(host + ":" + std::to_string(port) + path);
        EXPECT_EQ(timeout, kFindWledTimeout);
        Reply r;
        if (const auto b = bodies.find(host); b != bodies.end()) {
            r.answered = true;
            r.body = b->second;
        }
        return r;
    }
    std::vector<Received> PollBroadcast(const Poll& poll) override {
        std::lock_guard lock(mutex_);
        polls_.push_back(poll);
        const auto r = replies.find(poll.to);
        return r != replies.end() ? r->second : std::vector<Received>{};
    }
    std::vector<BroadcastInterface> BroadcastInterfaces() override { return interfaces; }

    std::vector<std::string> Asked() const {
        std::lock_guard lock(mutex_);
        return asked_;
    }
    std::vector<Poll> Polls() const {
        std::lock_guard lock(mutex_);
        return polls_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> asked_;
    std::vector<Poll> polls_;
};

// An ArtPollReply from node `a`.`b`.`c`.`d` named `name`, one output port at universe `u` of
// net 0, sub-net 1.
Received NodeReply(uint8_t a, uint8_t b, uint8_t c, uint8_t d, const std::string& name, uint8_t u) {
    Bytes p(239, 0);
    const char id[] = "Art-Net";
    std::copy(id, id + 8, p.begin());
    p[9] = 0x21;
    p[10] = a, p[11] = b, p[12] = c, p[13] = d;
    p[19] = 1;
    std::copy(name.begin(), name.end(), p.begin() + 26);
    p[173] = 1, p[174] = 0x80, p[190] = u;
    return {std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c) + "." +
                std::to_string(d),
            p};
}

struct Fixture {
    AnsweringNetwork net;
    test::FakeMdnsBrowser mdns;

    Fixture() {
        net.interfaces = {{"eth0", "192.0.2.1", "192.0.2.255"},
                          {"eth1", "198.51.100.1", "198.51.100.255"}};
        // The second strip is announced on both interfaces and never answers its JSON request.
        mdns.Announce(kWledServiceType, {"wled-b", "wled-b.local", "192.0.2.20", 80});
        mdns.Announce(kWledServiceType, {"wled-b", "wled-b-2.local", "192.0.2.20", 80});
        mdns.Announce(kWledServiceType, {"wled-a", "wled-a.local", "192.0.2.10", 8080});
        mdns.Announce("_http._tcp", {"printer", "printer.local", "192.0.2.40", 80});
        net.bodies["192.0.2.10"] = R"({"name":"Kitchen","ver":"0.14.4","leds":{"count":60}})";
        // A node that answers twice, and a datagram that is no reply.
        net.replies["192.0.2.255"] = {NodeReply(192, 0, 2, 30, "Stage", 3),
                                      NodeReply(192, 0, 2, 30, "Stage", 3),
                                      {"192.0.2.31", Bytes{1, 2, 3}}};
        net.replies["198.51.100.255"] = {NodeReply(198, 51, 100, 7, "Rack", 5)};
    }
};

TEST(LightFinderTest, StripsThenNodesEachOncePerAddressWithWhatTheyToldOfThemselves) {
    Fixture f;
    const FoundLights found = FindLights(f.net, f.mdns, "");

    EXPECT_TRUE(found.wled_looked_for);
    const std::vector<FoundLight> want = {
        {NetProtocol::Ddp, "192.0.2.10", "Kitchen", "0.14.4", 60, 0},
        {NetProtocol::Ddp, "192.0.2.20", "wled-b", "", 0, 0},  // no answer: its announced name
        {NetProtocol::ArtNet, "192.0.2.30", "Stage", "", 0, 0x13},
        {NetProtocol::ArtNet, "198.51.100.7", "Rack", "", 0, 0x15},
    };
    EXPECT_EQ(found.lights, want);

    // One JSON request per address, to the announced port.
    auto asked = f.net.Asked();
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked,
              (std::vector<std::string>{"192.0.2.10:8080/json/info", "192.0.2.20:80/json/info"}));
    ASSERT_EQ(f.mdns.Browses().size(), 1u);
    EXPECT_EQ(f.mdns.Browses()[0].type, kWledServiceType);
    EXPECT_EQ(f.mdns.Browses()[0].wait, kMdnsBrowseWait);

    // One ArtPoll per interface, from its own address, asking on the Art-Net port.
    auto polls = f.net.Polls();
    ASSERT_EQ(polls.size(), 2u);
    std::sort(polls.begin(), polls.end(), [](const Poll& a, const Poll& b) { return a.to < b.to; });
    EXPECT_EQ(polls[0].to, "192.0.2.255");
    EXPECT_EQ(polls[0].local, "192.0.2.1");
    EXPECT_EQ(polls[1].local, "198.51.100.1");
    for (const Poll& p : polls) {
        EXPECT_EQ(p.datagram, EncodeArtPoll());
        EXPECT_EQ(p.port, kArtNetPort);
        EXPECT_EQ(p.reply_port, kArtNetPort);
    }
}

TEST(LightFinderTest, OneInterfaceAndNoMdnsDaemonStillFindNodesAndSayWhy) {
    Fixture f;
    f.mdns.StopDaemon();
    const FoundLights found = FindLights(f.net, f.mdns, "eth1");

    EXPECT_FALSE(found.wled_looked_for);
    EXPECT_EQ(found.wled_why, "Daemon not running");
    EXPECT_TRUE(f.net.Asked().empty());
    const std::vector<FoundLight> want = {
        {NetProtocol::ArtNet, "198.51.100.7", "Rack", "", 0, 0x15}};
    EXPECT_EQ(found.lights, want);
    ASSERT_EQ(f.net.Polls().size(), 1u);
    EXPECT_EQ(f.net.Polls()[0].to, "198.51.100.255");
}

}  // namespace
}  // namespace orbilux
