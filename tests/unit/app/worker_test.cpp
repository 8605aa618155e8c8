// SPDX-License-Identifier: GPL-3.0-or-later
// The worker thread: cycles go on without any samples (the timer), an arrival inside the window
// starts the next cycle at once, and Stop ends a wait of either kind. Waits here are generous
// bounds on behaviour, never a measure of speed.
#include "app/worker.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace orbilux {
namespace {

using namespace std::chrono_literals;

class CycleCounter {
  public:
    void Count() {
        std::lock_guard lock(mutex_);
        ++cycles_;
        cv_.notify_all();
    }
    // True once `n` cycles have run, false when `limit` passed first.
    bool WaitFor(int n, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, limit, [&] { return cycles_ >= n; });
    }
    int Cycles() {
        std::lock_guard lock(mutex_);
        return cycles_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    int cycles_ = 0;
};

TEST(Worker, CyclesRunWithoutAnySamples) {
    CycleCounter counter;
    Worker worker;
    // An input that never delivers: only the timer starts cycles.
    worker.Start([&] { counter.Count(); }, CyclePacer(kCyclePeriod, kCycleEarly, kCycleLate));
    EXPECT_TRUE(counter.WaitFor(5, 10s));
    worker.Stop();
}

TEST(Worker, AnArrivalInTheWindowStartsTheNextCycle) {
    CycleCounter counter;
    Worker worker;
    // Cycles due every 10 ms, a window open from the previous due time, and a timer that would
    // wait an hour: only arrivals start the cycles after the first.
    worker.Start([&] { counter.Count(); }, CyclePacer(10ms, 10ms, 1h));
    ASSERT_TRUE(counter.WaitFor(1, 10s));
    for (int n = 2; n <= 4; ++n) {
        // Called until the worker listens again (an arrival during a cycle is not seen).
        bool started = false;
        for (int tries = 0; tries < 1000 && !started; ++tries) {
            worker.SamplesArrived();
            started = counter.WaitFor(n, 10ms);
        }
        EXPECT_TRUE(started) << n;
    }
    worker.Stop();
}

TEST(Worker, ArrivalsBeforeTheWindowWaitForTheTimer) {
    CycleCounter counter;
    Worker worker;
    // The window opens 59 minutes after a cycle: arrivals before it change nothing.
    worker.Start([&] { counter.Count(); }, CyclePacer(1h, 1min, 1min));
    ASSERT_TRUE(counter.WaitFor(1, 10s));
    for (int i = 0; i < 20; ++i) {
        worker.SamplesArrived();
    }
    EXPECT_FALSE(counter.WaitFor(2, 200ms));
    worker.Stop();  // ends the timer wait at once
    EXPECT_EQ(counter.Cycles(), 1);
}

}  // namespace
}  // namespace orbilux
