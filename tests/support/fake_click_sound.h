// SPDX-License-Identifier: GPL-3.0-or-later
// A click sound the test plays by hand: Start keeps the callback, Click(at_ms) calls it as the
// backend's thread would, Stop drops it (and, as the real one, no click comes after it).
//
// Threads: `mutex_` guards everything; Click calls the callback without it held.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "seams/click_sound.h"

namespace orbilux::test {

class FakeClickSound final : public ClickSound {
  public:
    bool Start(const std::string& source, std::function<void(uint64_t)> on_click) override {
        std::lock_guard lock(mutex_);
        if (refuse_) {
            return false;
        }
        source_ = source;
        on_click_ = std::move(on_click);
        ++starts_;
        return true;
    }
    void Stop() override {
        std::lock_guard lock(mutex_);
        on_click_ = nullptr;
    }
    // A click reaching the monitor at `at_ms`; false when not playing.
    bool Click(uint64_t at_ms) {
        std::function<void(uint64_t)> fn;
        {
            std::lock_guard lock(mutex_);
            fn = on_click_;
        }
        if (!fn) {
            return false;
        }
        fn(at_ms);
        return true;
    }
    bool Playing() const {
        std::lock_guard lock(mutex_);
        return static_cast<bool>(on_click_);
    }
    std::string Source() const {
        std::lock_guard lock(mutex_);
        return source_;
    }
    void Refuse(bool refuse) {
        std::lock_guard lock(mutex_);
        refuse_ = refuse;
    }

  private:
    mutable std::mutex mutex_;
    std::function<void(uint64_t)> on_click_;
    std::string source_;
    int starts_ = 0;
    bool refuse_ = false;
};

}  // namespace orbilux::test
