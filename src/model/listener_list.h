// SPDX-License-Identifier: GPL-3.0-or-later
// Listeners that may be added and removed at any time, from any thread, while other threads call
// them: the board's and the state snapshots'.
//
// Threads: Add, Remove and Call from any thread. `mutex_` guards `entries_` (a list that is
// replaced whole, never changed in place, so Call walks its own copy without the lock); each
// entry's `calling` mutex is held for one call of it, so that Remove returns only once no call of
// that listener is under way on another thread. It is recursive: a listener may change what it
// listens to, or remove itself, from inside its call. Call allocates nothing.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace orbilux {

template <typename... Args>
class ListenerList {
  public:
    using Listener = std::function<void(Args...)>;

    // The number returned removes it. Calls that start after Add returns include it.
    [[nodiscard]] int Add(Listener listener) {
        auto entry = std::make_shared<Entry>();
        entry->fn = std::move(listener);
        std::lock_guard lock(mutex_);
        entry->id = ++last_id_;
        auto next = std::make_shared<Entries>(*entries_);
        next->push_back(std::move(entry));
        entries_ = std::move(next);
        return last_id_;
    }

    // After it returns the listener is never called again, and no call of it runs.
    void Remove(int id) {
        std::shared_ptr<Entry> removed;
        {
            std::lock_guard lock(mutex_);
            auto next = std::make_shared<Entries>();
            for (const auto& e : *entries_) {
                (e->id == id ? removed : next->emplace_back()) = e;
            }
            entries_ = std::move(next);
        }
        if (removed) {
            std::lock_guard calling(removed->calling);
            removed->gone = true;
        }
    }

    // Calls every listener in the order added, on this thread.
    void Call(Args... args) const {
        std::shared_ptr<const Entries> entries;
        {
            std::lock_guard lock(mutex_);
            entries = entries_;
        }
        for (const auto& e : *entries) {
            std::lock_guard calling(e->calling);
            if (!e->gone && e->fn) {
                e->fn(args...);
            }
        }
    }

  private:
    struct Entry {
        int id = 0;
        Listener fn;
        std::recursive_mutex calling;  // held for one call of `fn`
        bool gone = false;             // guarded by `calling`: removed
    };
    using Entries = std::vector<std::shared_ptr<Entry>>;

    mutable std::mutex mutex_;
    std::shared_ptr<const Entries> entries_ = std::make_shared<Entries>();  // guarded by mutex_
    int last_id_ = 0;                                                       // guarded by mutex_
};

}  // namespace orbilux
