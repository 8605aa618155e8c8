// SPDX-License-Identifier: GPL-3.0-or-later
// A protocol's discovery hook run by the outputs' clock: while its outputs send, the hook's
// announcements every period, each destination on a socket of its own (sACN: the universe list
// every 10 s to the discovery group, by each interface the outputs leave by).
#include <algorithm>
#include <map>

#include "network/net_sinks.h"

namespace orbilux {
namespace {

class HookDiscovery final : public NetDiscovery {
  public:
    HookDiscovery(const DiscoveryHook& hook, const DiscoveryParts& parts)
        : hook_(hook),
          source_name_(parts.source_name),
          network_(parts.network),
          cid_(parts.cid),
          sockets_(parts.sockets) {}

    std::optional<Clock::time_point> Run(std::span<const Announced> outputs,
                                         Clock::time_point now) override {
        if (outputs.empty()) {
            sockets_by_destination_.clear();
            last_.clear();
            next_ = {};
            return std::nullopt;
        }
        const bool changed =
            !std::equal(outputs.begin(), outputs.end(), last_.begin(), last_.end());
        if (now < next_ && !changed) {
            return next_;
        }
        last_.assign(outputs.begin(), outputs.end());
        next_ = now + hook_.period;
        // An output whose interface is not known yet leaves by the route's: named, so that its
        // universe joins the page of that interface.
        std::vector<Announced> named = last_;
        for (Announced& a : named) {
            if (a.leaves_by.empty()) {
                a.leaves_by = RouteInterface();
            }
        }
        for (const Announcement& a : hook_.announce(named, cid_, source_name_)) {
            const std::shared_ptr<SharedSocket>& socket = SocketFor(a.to);
            for (const auto& datagram : a.datagrams) {
                if (socket) {
                    (void)socket->Send(datagram);  // lost or refused: again next period
                }
            }
        }
        return next_;
    }

  private:
    const DiscoveryHook& hook_;
    const std::string_view source_name_;
    const std::shared_ptr<Network> network_;
    const Cid& cid_;
    const std::shared_ptr<SocketPool> sockets_;
    const std::shared_ptr<SharedSocket>& SocketFor(const Destination& to) {
        std::shared_ptr<SharedSocket>& socket = sockets_by_destination_[to];
        if (!socket) {
            OpenResult failed;
            socket = sockets_->Open(to, *network_, failed);
        }
        return socket;
    }
    // The interface multicast to the hook's group leaves by without one chosen; empty when
    // unknown (then it stays the route's).
    std::string RouteInterface() {
        if (hook_.group.host.empty()) {
            return {};
        }
        const std::shared_ptr<SharedSocket>& socket = SocketFor(hook_.group);
        return socket ? socket->LeavesBy() : std::string();
    }

    std::map<Destination, std::shared_ptr<SharedSocket>> sockets_by_destination_;
    std::vector<Announced> last_;
    Clock::time_point next_{};
};

}  // namespace

std::unique_ptr<NetDiscovery> MakeHookDiscovery(const DiscoveryHook& hook,
                                                const DiscoveryParts& parts) {
    return std::make_unique<HookDiscovery>(hook, parts);
}

}  // namespace orbilux
