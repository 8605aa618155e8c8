// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/shared_sockets.h"

namespace orbilux {

std::shared_ptr<SharedSocket> SocketPool::Open(const Destination& to, Network& network,
                                               OpenResult& failure) {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [&] { return opening_.count(to) == 0; });
    if (auto held = sockets_[to].lock()) {
        return held;
    }
    opening_.insert(to);
    lock.unlock();
    OpenResult r = network.Open(to);
    lock.lock();
    opening_.erase(to);
    for (auto it = sockets_.begin(); it != sockets_.end();) {
        it = it->second.expired() ? sockets_.erase(it) : std::next(it);
    }
    std::shared_ptr<SharedSocket> made;
    if (r.socket) {
        made = std::make_shared<SharedSocket>(std::move(r.socket));
        sockets_[to] = made;
    } else {
        failure = std::move(r);
    }
    opened_.notify_all();
    return made;
}

}  // namespace orbilux
