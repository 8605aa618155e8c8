// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/light_finder.h"

#include <algorithm>
#include <future>
#include <system_error>

#include "network/artdmx_packet.h"
#include "network/artpoll_packet.h"
#include "network/device_checks.h"
#include "network/device_questions.h"

namespace orbilux {
namespace {

// The ArtPoll runs beside the browse and its strips' requests (all at once), so the longer of
// the two bounds the whole search.
static_assert(kArtPollWait <= kFindTime && kMdnsBrowseWait + kFindWledTimeout <= kFindTime);

std::vector<FoundLight> FindNodes(Network& network, const std::string& interface_name) {
    std::vector<std::future<std::vector<Received>>> polls;
    for (const BroadcastInterface& i : network.BroadcastInterfaces()) {
        if (!interface_name.empty() && i.name != interface_name) {
            continue;
        }
        Poll poll = ArtPollTo(i.broadcast, kArtNetPort, kArtPollWait);
        poll.local = i.address;
        polls.push_back(std::async(std::launch::async,
                                   [&network, poll] { return network.PollBroadcast(poll); }));
    }
    std::vector<FoundLight> nodes;
    for (auto& p : polls) {
        for (const Received& r : p.get()) {
            const auto node = ParseArtPollReply(r.bytes);
            if (!node) {
                continue;
            }
            FoundLight light{NetProtocol::ArtNet,
                             node->address,
                             node->short_name.empty() ? node->long_name : node->short_name,
                             "",
                             0,
                             node->port_address};
            if (std::find(nodes.begin(), nodes.end(), light) == nodes.end()) {
                nodes.push_back(std::move(light));
            }
        }
    }
    return nodes;
}

std::vector<FoundLight> FindStrips(Network& network, MdnsBrowser& mdns, FoundLights& found) {
    const MdnsBrowseResult browsed = mdns.Browse(kWledServiceType, kMdnsBrowseWait);
    found.wled_looked_for = browsed.browsed;
    found.wled_why = browsed.why;
    std::vector<std::future<FoundLight>> asks;
    std::vector<std::string> seen;
    for (const MdnsService& s : browsed.services) {
        if (std::find(seen.begin(), seen.end(), s.address) != seen.end()) {
            continue;  // announced on two interfaces
        }
        seen.push_back(s.address);
        asks.push_back(std::async(std::launch::async, [&network, s] {
            FoundLight light{NetProtocol::Ddp, s.address, s.name, "", 0, 0};
            if (const auto info = AskWled(network, s.address, s.port != 0 ? s.port : kWledHttpPort,
                                          kFindWledTimeout)) {
                light.name = info->name.empty() ? s.name : info->name;
                light.version = info->version;
                light.leds = info->leds;
            }
            return light;
        }));
    }
    std::vector<FoundLight> strips;
    for (auto& a : asks) {
        strips.push_back(a.get());
    }
    return strips;
}

bool ByAddress(const FoundLight& a, const FoundLight& b) {
    return a.address < b.address;
}

FoundLights FindAll(Network& network, MdnsBrowser& mdns, const std::string& interface_name,
                    FoundLights& found);

}  // namespace

FoundLights FindLights(Network& network, MdnsBrowser& mdns, const std::string& interface_name) {
    FoundLights found;
    try {
        return FindAll(network, mdns, interface_name, found);
    } catch (const std::system_error&) {
        return found;  // no thread to be had: nothing more found this time
    }
}

namespace {

FoundLights FindAll(Network& network, MdnsBrowser& mdns, const std::string& interface_name,
                    FoundLights& found) {
    auto nodes = std::async(std::launch::async, [&network, &interface_name] {
        return FindNodes(network, interface_name);
    });
    std::vector<FoundLight> strips = FindStrips(network, mdns, found);
    std::vector<FoundLight> art = nodes.get();
    std::sort(strips.begin(), strips.end(), ByAddress);
    std::sort(art.begin(), art.end(), ByAddress);
    found.lights = std::move(strips);
    found.lights.insert(found.lights.end(), art.begin(), art.end());
    return found;
}

}  // namespace
}  // namespace orbilux
