// SPDX-License-Identifier: GPL-3.0-or-later
// What wakes the output clock's thread: a frame held back, a list applied, a connect step ended,
// or the clock stopping; and the clock it goes by. Shared with the network outputs' connect
// threads, which may outlive the clock. `mutex` guards `pending` and `stop`; `now` is set
// before any thread uses it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace orbilux {

struct ClockWake {
    using Clock = std::chrono::steady_clock;
    std::mutex mutex;
    std::condition_variable cv;
    bool pending = false;
    bool stop = false;
    // The steady clock, or one a test drives (it tells the clock through Notify).
    std::function<Clock::time_point()> now = Clock::now;
    Clock::time_point Now() const { return now(); }
    void Notify() {
        {
            std::lock_guard lock(mutex);
            pending = true;
        }
        cv.notify_all();
    }
};

}  // namespace orbilux
