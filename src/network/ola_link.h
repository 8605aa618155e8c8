// SPDX-License-Identifier: GPL-3.0-or-later
// One connection to olad at one port, shared by every OLA output to it (each its own universe),
// so the number of connections and threads follows the daemons, not the entries. The client
// writes to a stream socket, which blocks when olad stalls, so the outputs only hand over their
// newest slots and the link's thread ("orbilux-ola") sends them; slots it could not send before
// newer ones came are dropped. The thread sleeps until something is handed over. When a send
// fails the link is dead, and its outputs connect anew.
//
// Threads: HandOver, WaitSent and Forget from the outputs' threads (engine or user interface);
// Alive from any thread; Open of the pool from the connect threads. The thread's state is shared
// with it (`Shared`), so a link may go while a send is stuck; `Shared::mutex` guards everything
// in it and is never held during a send. The pool's `mutex_` guards its maps, never held while
// connecting.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "network/light_slots.h"
#include "seams/dmx_daemon.h"

namespace orbilux {

class OlaLink {
  public:
    explicit OlaLink(std::unique_ptr<DmxConnection> connection);
    ~OlaLink();  // the thread ends after the send it is in, if any
    OlaLink(const OlaLink&) = delete;
    OlaLink& operator=(const OlaLink&) = delete;

    // False once a send failed (or no thread could be made).
    bool Alive() const;
    // `values` (slots 1..512) for `universe` from the output `who`, replacing any it has not
    // sent yet.
    void HandOver(const void* who, unsigned universe, const DmxUniverse& values);
    // Until what `who` handed over last has gone out, the link died or `deadline`.
    void WaitSent(const void* who, std::chrono::steady_clock::time_point deadline);
    // `who` is gone: nothing of it is sent any more.
    void Forget(const void* who);

  private:
    struct Entry {
        unsigned universe = 0;
        DmxUniverse values{};
        uint64_t handed = 0;  // counts hand-overs
        uint64_t taken = 0;   // `handed` when the thread took the slots
        uint64_t sent = 0;    // `taken` once they went out
    };
    struct Shared {
        std::mutex mutex;
        std::condition_variable work;
        std::condition_variable sent;
        std::unique_ptr<DmxConnection> connection;  // the thread's while it sends
        std::map<const void*, Entry> entries;
        bool stop = false;
        bool dead = false;
    };
    static void SendLoop(const std::shared_ptr<Shared>& s);

    const std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

// The links by olad port.
class OlaLinks {
  public:
    // The live link at `port`, or a new one reached through `daemon` (blocking). While another
    // output reaches the same port, this waits for its result. Null when no daemon answers.
    [[nodiscard]] std::shared_ptr<OlaLink> Open(uint16_t port, DmxDaemon& daemon);

  private:
    std::mutex mutex_;
    std::condition_variable opened_;
    std::map<uint16_t, std::weak_ptr<OlaLink>> links_;  // guarded by mutex_
    std::set<uint16_t> opening_;                        // guarded by mutex_
};

}  // namespace orbilux
