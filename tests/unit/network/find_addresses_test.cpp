// SPDX-License-Identifier: GPL-3.0-or-later
// Find on scripted seams: which node address is listed, and which announced addresses are asked.
#include "network/light_finder.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "network/artpoll_packet.h"
#include "network/status_line.h"

namespace orbilux {
namespace {

using Bytes = std::vector<uint8_t>;

// An ArtPollReply that claims `claimed` as its node's address.
Bytes ReplyClaiming(std::array<uint8_t, 4> claimed, const std::string& name) {
    Bytes p(239, 0);
    const char id[] = "Art-Net";
    std::copy(id, id + 8, p.begin());
    p[9] = 0x21;
    std::copy(claimed.begin(), claimed.end(), p.begin() + 10);
    std::copy(name.begin(), name.end(), p.begin() + 26);
    return p;
}

class ScriptedNetwork final : public Network {
  public:
    OpenResult Open(const Destination&) override { return {}; }
    std::vector<Received> PollBroadcast(const Poll& poll) override {
        std::vector<Received> kept;
        for (const Received& r : replies) {
            if (!poll.keep || poll.keep(r)) {
                kept.push_back(r);
            }
        }
        return kept;
    }
    std::vector<BroadcastInterface> BroadcastInterfaces() override {
        return {{"orbx0", "192.0.2.1", "192.0.2.255"}};
    }
    Reply HttpGet(const std::string& host, uint16_t, const std::string&,
                  std::chrono::milliseconds) override {
        std::lock_guard lock(mutex);
        asked.push_back(host);
        return {true, R"({"ver":"0.15.0","name":"Strip","leds":{"count":-1}})", ""};
    }
    std::vector<Received> replies;
    std::mutex mutex;
    std::vector<std::string> asked;  // guarded by mutex
};

class ScriptedMdns final : public MdnsBrowser {
  public:
    MdnsBrowseResult Browse(const std::string&, std::chrono::milliseconds) override {
        return {true, "", services};
    }
    std::vector<MdnsService> services;
};

TEST(FindLights, ListsTheSenderOfEachReplyNotTheAddressItClaims) {
    ScriptedNetwork network;
    network.replies = {{"192.0.2.7", ReplyClaiming({0, 0, 0, 0}, "zero")},
                       {"192.0.2.8", ReplyClaiming({192, 0, 2, 255}, "broadcast")},
                       {"192.0.2.9", ReplyClaiming({198, 51, 100, 77}, "elsewhere")},
                       {"192.0.2.10", Bytes{'A', 'r', 't'}}};
    ScriptedMdns mdns;
    const FoundLights found = FindLights(network, mdns, "");
    std::vector<std::pair<std::string, std::string>> listed;
    for (const FoundLight& l : found.lights) {
        listed.emplace_back(l.address, l.name);
    }
    EXPECT_EQ(listed,
              (std::vector<std::pair<std::string, std::string>>{
                  {"192.0.2.7", "zero"}, {"192.0.2.8", "broadcast"}, {"192.0.2.9", "elsewhere"}}));
}

TEST(FindLights, AsksOnlyStripsAtAddressesOfTheirOwn) {
    ScriptedNetwork network;
    ScriptedMdns mdns;
    const char* refused[] = {
        "127.0.0.1",       "127.5.5.5",   "0.0.0.0",   "0.1.2.3",    "224.0.0.251", "239.255.0.1",
        "255.255.255.255", "192.0.2.255", "240.0.0.1", "wled.local", "::1",         ""};
    for (const char* a : refused) {
        mdns.services.push_back({"bad", "h.local", a, 22});
    }
    mdns.services.push_back({"good", "k.local", "192.0.2.20", 80});
    const FoundLights found = FindLights(network, mdns, "");
    EXPECT_EQ(network.asked, std::vector<std::string>{"192.0.2.20"});
    ASSERT_EQ(found.lights.size(), 1u);
    // It answered a version but no LED count to use: the listing says so.
    EXPECT_EQ(ListingLine(found.lights[0]),
              "DDP\t192.0.2.20\tStrip (WLED 0.15.0, no LED count it can use)");
}

}  // namespace
}  // namespace orbilux
