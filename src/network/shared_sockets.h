// SPDX-License-Identifier: GPL-3.0-or-later
// One socket per destination, shared by every output that sends there (several universes to one
// receiver, or one multicast group), so the number of descriptors follows the receivers and not
// the entries. A socket lives while an output holds it.
//
// Threads: Open from the connect threads and from the outputs' helper thread (the discovery's
// sockets); Send from the engine's threads and from the helper (the frames between cycles, the
// discovery, the dark frames of removed outputs). `mutex_` of the pool guards `sockets_` and
// `opening_`, never held during an Open; each SharedSocket's own mutex guards its socket, taken
// last.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>

#include "seams/network.h"

namespace orbilux {

class SharedSocket {
  public:
    explicit SharedSocket(std::unique_ptr<DatagramSocket> socket) : socket_(std::move(socket)) {}
    [[nodiscard]] SendResult Send(std::span<const uint8_t> datagram) {
        std::lock_guard lock(mutex_);
        return socket_->Send(datagram);
    }
    // Constant from Open: no lock.
    std::string LeavesBy() const { return socket_->LeavesBy(); }

  private:
    std::mutex mutex_;
    const std::unique_ptr<DatagramSocket> socket_;
};

class SocketPool {
  public:
    // The socket an output already holds for `to`, or a new one from `network`. While another
    // output opens the same destination, this waits for its result. Null on failure, with the
    // reason in `failure`.
    [[nodiscard]] std::shared_ptr<SharedSocket> Open(const Destination& to, Network& network,
                                                     OpenResult& failure);

  private:
    std::mutex mutex_;
    std::condition_variable opened_;
    std::map<Destination, std::weak_ptr<SharedSocket>> sockets_;  // guarded by mutex_
    std::set<Destination> opening_;                               // guarded by mutex_
};

}  // namespace orbilux
