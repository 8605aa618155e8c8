// SPDX-License-Identifier: GPL-3.0-or-later
// A protocol's discovery hook run by the outputs' clock: while its outputs send, the hook's
// announcements every period, each destination on a socket of its own (sACN: the universe list
// every 10 s to the discovery group, by each interface and hops the outputs use).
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

    std::optional<Clock::time_point> Run(std::span<const NetworkOutputConfig> sending,
                                         Clock::time_point now) override {
        if (sending.empty()) {
            sockets_by_destination_.clear();
            next_ = {};
            return std::nullopt;
        }
        if (now < next_) {
            return next_;
        }
        next_ = now + hook_.period;
        for (const Announcement& a : hook_.announce(sending, cid_, source_name_)) {
            std::shared_ptr<SharedSocket>& socket = sockets_by_destination_[a.to];
            if (!socket) {
                OpenResult failed;
                socket = sockets_->Open(a.to, *network_, failed);
            }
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
    std::map<Destination, std::shared_ptr<SharedSocket>> sockets_by_destination_;
    Clock::time_point next_{};
};

}  // namespace

std::unique_ptr<NetDiscovery> MakeHookDiscovery(const DiscoveryHook& hook,
                                                const DiscoveryParts& parts) {
    return std::make_unique<HookDiscovery>(hook, parts);
}

}  // namespace orbilux
