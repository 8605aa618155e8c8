// One socket per destination, shared by every output that sends there (several universes to one
// receiver, or one multicast group), so the number of descriptors follows the receivers and not
// the entries. A socket lives while an output holds it.
//
// Threads: Find and Add from the connect threads; Send from the engine's threads. `mutex_` of
// the pool guards `sockets_`; each SharedSocket's own mutex guards its socket, taken last.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <span>

#include "seams/network.h"

namespace orbilux {

class SharedSocket {
  public:
    explicit SharedSocket(std::unique_ptr<DatagramSocket> socket) : socket_(std::move(socket)) {}
    [[nodiscard]] SendResult Send(std::span<const uint8_t> datagram) {
        std::lock_guard lock(mutex_);
        return socket_->Send(datagram);
    }

  private:
    std::mutex mutex_;
    const std::unique_ptr<DatagramSocket> socket_;
};

class SocketPool {
  public:
    // The socket an output already holds for `to`; null when none.
    std::shared_ptr<SharedSocket> Find(const Destination& to);
    // `socket` for `to`, unless another output got there first: then that one, and `socket`
    // is closed.
    std::shared_ptr<SharedSocket> Add(const Destination& to,
                                      std::unique_ptr<DatagramSocket> socket);

  private:
    std::mutex mutex_;
    std::map<Destination, std::weak_ptr<SharedSocket>> sockets_;  // guarded by mutex_
};

}  // namespace orbilux
