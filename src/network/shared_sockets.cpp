#include "network/shared_sockets.h"

namespace orbilux {

std::shared_ptr<SharedSocket> SocketPool::Find(const Destination& to) {
    std::lock_guard lock(mutex_);
    const auto it = sockets_.find(to);
    return it != sockets_.end() ? it->second.lock() : nullptr;
}

std::shared_ptr<SharedSocket> SocketPool::Add(const Destination& to,
                                              std::unique_ptr<DatagramSocket> socket) {
    std::lock_guard lock(mutex_);
    for (auto it = sockets_.begin(); it != sockets_.end();) {
        it = it->second.expired() ? sockets_.erase(it) : std::next(it);
    }
    std::weak_ptr<SharedSocket>& slot = sockets_[to];
    if (std::shared_ptr<SharedSocket> held = slot.lock()) {
        return held;
    }
    auto made = std::make_shared<SharedSocket>(std::move(socket));
    slot = made;
    return made;
}

}  // namespace orbilux
