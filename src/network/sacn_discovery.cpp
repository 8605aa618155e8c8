// SPDX-License-Identifier: GPL-3.0-or-later
// sACN universe discovery: while an sACN output sends, the list of the universes sent to, every
// 10 s, to the discovery group by each interface and hops the outputs use.
#include <algorithm>
#include <map>
#include <set>

#include "model/net_protocol.h"
#include "network/e131_packet.h"
#include "network/net_sinks.h"

namespace orbilux {
namespace {

constexpr std::chrono::seconds kDiscoveryPeriod{10};

class SacnDiscovery final : public NetDiscovery {
  public:
    explicit SacnDiscovery(const DiscoveryParts& parts)
        : source_name_(parts.source_name),
          network_(parts.network),
          cid_(parts.cid),
          sockets_(parts.sockets) {}

    std::optional<Clock::time_point> Run(std::span<const NetworkOutputConfig> sending,
                                         Clock::time_point now) override {
        if (sending.empty()) {
            sockets_by_way_.clear();
            next_ = {};
            return std::nullopt;
        }
        if (now < next_) {
            return next_;
        }
        next_ = now + kDiscoveryPeriod;
        std::vector<uint16_t> universes;
        std::set<std::pair<std::string, int>> ways;
        for (const NetworkOutputConfig& c : sending) {
            universes.push_back(static_cast<uint16_t>(c.universe));
            ways.insert({KeyText(c, kInterfaceKey), KeyNumber(c, kTtlKey)});
        }
        std::sort(universes.begin(), universes.end());
        universes.erase(std::unique(universes.begin(), universes.end()), universes.end());
        const auto packets = EncodeE131Discovery(cid_, source_name_, universes);
        const auto g = E131MulticastGroup(kE131DiscoveryUniverse);
        const std::string group = std::to_string(g[0]) + "." + std::to_string(g[1]) + "." +
                                  std::to_string(g[2]) + "." + std::to_string(g[3]);
        for (const auto& way : ways) {
            std::shared_ptr<SharedSocket>& socket = sockets_by_way_[way];
            if (!socket) {
                OpenResult failed;
                socket = sockets_->Open({group, kE131Port, true, way.second, way.first}, *network_,
                                        failed);
            }
            for (const auto& p : packets) {
                if (socket) {
                    (void)socket->Send(p);  // lost or refused: again in 10 s
                }
            }
        }
        return next_;
    }

  private:
    const std::string_view source_name_;
    const std::shared_ptr<Network> network_;
    const Cid& cid_;
    const std::shared_ptr<SocketPool> sockets_;
    // By interface and hops.
    std::map<std::pair<std::string, int>, std::shared_ptr<SharedSocket>> sockets_by_way_;
    Clock::time_point next_{};
};

}  // namespace

std::unique_ptr<NetDiscovery> MakeSacnDiscovery(const DiscoveryParts& parts) {
    return std::make_unique<SacnDiscovery>(parts);
}

}  // namespace orbilux
