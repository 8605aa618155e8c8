// SPDX-License-Identifier: GPL-3.0-or-later
// A keyboard in memory: three lock toggle states, lock keys that the user may press, and a log of
// the synthesised toggles ("N", "C", "S") and the state queries ("n", "c", "s").
//
// Threads: the keyboard sink's thread drives the lamps while the test thread looks; one mutex
// guards all.
#pragma once

#include <array>
#include <condition_variable>
#include <mutex>
#include <string>

#include "seams/lock_keys.h"

namespace orbilux::test {

class FakeLockKeys final : public LockKeys {
  public:
    int State(LockKey key) override {
        std::lock_guard lock(mutex_);
        log_ += Letter(key);
        return toggled_[Slot(key)];
    }
    void Toggle(LockKey key) override {
        std::unique_lock lock(mutex_);
        ++stalled_toggles_;
        stall_ended_.wait(lock, [this] { return !stalled_; });
        --stalled_toggles_;
        log_ += static_cast<char>(Letter(key) - 'a' + 'A');
        toggled_[Slot(key)] ^= 1;
    }
    // The user presses a lock and keeps it down: the toggle flips once, at the press.
    void UserPress(LockKey key) {
        std::lock_guard lock(mutex_);
        toggled_[Slot(key)] ^= 1;
    }
    void Set(int num, int caps, int scroll) {
        std::lock_guard lock(mutex_);
        toggled_ = {num, caps, scroll};
    }
    // Num, Caps, Scroll.
    std::array<int, 3> Locks() const {
        std::lock_guard lock(mutex_);
        return toggled_;
    }
    // Only the synthesised toggles, in order.
    std::string Toggles() const {
        std::lock_guard lock(mutex_);
        std::string out;
        for (char c : log_) {
            if (c >= 'A' && c <= 'Z') {
                out += c;
            }
        }
        return out;
    }
    std::string Log() const {
        std::lock_guard lock(mutex_);
        return log_;
    }
    // An X server that does not answer: while stalled, every toggle waits until the stall ends.
    void StallToggles(bool stalled) {
        {
            std::lock_guard lock(mutex_);
            stalled_ = stalled;
        }
        stall_ended_.notify_all();
    }
    int StalledToggles() const {
        std::lock_guard lock(mutex_);
        return stalled_toggles_;
    }
    // Forgets the log, keeping the room for it.
    void ClearLog() {
        std::lock_guard lock(mutex_);
        log_.clear();
    }

  private:
    static size_t Slot(LockKey key) { return static_cast<size_t>(key); }
    static char Letter(LockKey key) {
        return key == LockKey::Num ? 'n' : key == LockKey::Caps ? 'c' : 's';
    }
    mutable std::mutex mutex_;
    std::condition_variable stall_ended_;  // with mutex_
    bool stalled_ = false;
    int stalled_toggles_ = 0;
    std::array<int, 3> toggled_{};  // Num, Caps, Scroll
    std::string log_;
};

}  // namespace orbilux::test
