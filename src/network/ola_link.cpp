// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/ola_link.h"

#include <system_error>
#include <thread>
#include <vector>

#include "network/stream_sink.h"

namespace orbilux {

OlaLink::OlaLink(std::unique_ptr<DmxConnection> connection) {
    shared_->connection = std::move(connection);
    try {
        std::thread([s = shared_] {
            NameThisThread("orbilux-ola");
            SendLoop(s);
        }).detach();
    } catch (const std::system_error&) {
        shared_->dead = true;
    }
}

OlaLink::~OlaLink() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stop = true;
    }
    shared_->work.notify_all();
    shared_->sent.notify_all();
}

bool OlaLink::Alive() const {
    std::lock_guard lock(shared_->mutex);
    return !shared_->dead;
}

void OlaLink::HandOver(const void* who, unsigned universe, const DmxUniverse& values) {
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->dead) {
            return;
        }
        Entry& e = shared_->entries[who];
        e.universe = universe;
        e.values = values;
        ++e.handed;
    }
    shared_->work.notify_all();
}

void OlaLink::WaitSent(const void* who, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(shared_->mutex);
    const auto it = shared_->entries.find(who);
    if (it == shared_->entries.end()) {
        return;
    }
    const uint64_t want = it->second.handed;
    shared_->sent.wait_until(lock, deadline, [&] {
        const auto e = shared_->entries.find(who);
        return shared_->dead || shared_->stop || e == shared_->entries.end() ||
               e->second.sent >= want;
    });
}

void OlaLink::Forget(const void* who) {
    std::lock_guard lock(shared_->mutex);
    shared_->entries.erase(who);
}

void OlaLink::SendLoop(const std::shared_ptr<Shared>& s) {
    struct Taken {
        const void* who;
        unsigned universe;
        DmxUniverse values;
        uint64_t count;
    };
    std::vector<Taken> batch;
    std::unique_lock lock(s->mutex);
    while (!s->stop && !s->dead) {
        batch.clear();
        for (auto& [who, e] : s->entries) {
            if (e.taken != e.handed) {
                e.taken = e.handed;
                batch.push_back({who, e.universe, e.values, e.handed});
            }
        }
        if (batch.empty()) {
            s->work.wait(lock);
            continue;
        }
        std::unique_ptr<DmxConnection> c = std::move(s->connection);
        lock.unlock();
        bool ok = true;
        size_t done = 0;
        for (; done < batch.size() && ok; ++done) {
            ok = c->Send(batch[done].universe, batch[done].values);
        }
        if (!ok) {
            c.reset();
        }
        lock.lock();
        if (!ok) {
            s->dead = true;
        } else {
            s->connection = std::move(c);
        }
        for (size_t i = 0; i < done; ++i) {
            const auto e = s->entries.find(batch[i].who);
            if (ok && e != s->entries.end()) {
                e->second.sent = batch[i].count;
            }
        }
        s->sent.notify_all();
    }
    std::unique_ptr<DmxConnection> last = std::move(s->connection);
    lock.unlock();  // the connection goes outside the lock
}

std::shared_ptr<OlaLink> OlaLinks::Open(uint16_t port, DmxDaemon& daemon) {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [&] { return opening_.count(port) == 0; });
    if (auto held = links_[port].lock(); held && held->Alive()) {
        return held;
    }
    opening_.insert(port);
    lock.unlock();
    std::unique_ptr<DmxConnection> c = daemon.Connect(port);
    std::shared_ptr<OlaLink> made = c ? std::make_shared<OlaLink>(std::move(c)) : nullptr;
    lock.lock();
    opening_.erase(port);
    if (made) {
        links_[port] = made;
    }
    opened_.notify_all();
    return made;
}

}  // namespace orbilux
