// SPDX-License-Identifier: GPL-3.0-or-later
// The cycle's start times against a clock of the test's own: samples arriving at a steady pace,
// none at all, deliveries that stop, and a slow cycle.
#include "app/cycle_pacer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace orbilux {
namespace {

using namespace std::chrono_literals;
using Clock = CyclePacer::Clock;
using Ms = std::chrono::duration<double, std::milli>;

// Runs the worker's waiting rule for `span`: start a cycle, then wait for the first arrival that
// starts the next one or for the deadline. `arrivals` are the delivery times, ascending; each
// cycle takes `work` (the first cycle also `first_work`). Returns the start times, in ms from 0.
std::vector<double> Starts(const std::vector<Clock::duration>& arrivals, Clock::duration span,
                           Clock::duration work = 1ms, Clock::duration first_work = 0ms) {
    const Clock::time_point t0{};
    CyclePacer pacer(kCyclePeriod, kCycleEarly, kCycleLate);
    std::vector<double> starts;
    Clock::time_point now = t0;
    size_t next = 0;
    while (now - t0 < span) {
        pacer.CycleStarts(now);
        starts.push_back(Ms(now - t0).count());
        now += work + (starts.size() == 1 ? first_work : 0ms);
        // An arrival while the cycle ran, before the worker listens again, is not seen.
        while (next < arrivals.size() && t0 + arrivals[next] < now) {
            ++next;
        }
        std::optional<Clock::time_point> start;
        for (; next < arrivals.size() && t0 + arrivals[next] <= pacer.Deadline(); ++next) {
            if (pacer.StartsOnArrival(t0 + arrivals[next])) {
                start = t0 + arrivals[next++];
                break;
            }
        }
        now = start.value_or(std::max(now, pacer.Deadline()));
    }
    return starts;
}

std::vector<Clock::duration> Every(Clock::duration step, Clock::duration from,
                                   Clock::duration until) {
    std::vector<Clock::duration> out;
    for (Clock::duration t = from; t < until; t += step) {
        out.push_back(t);
    }
    return out;
}

TEST(CyclePacer, WithoutSamplesTheTimerKeepsTwentyCyclesASecond) {
    const std::vector<double> starts = Starts({}, 10s);
    EXPECT_EQ(starts.size(), 200u);
    for (size_t i = 1; i < starts.size(); ++i) {
        EXPECT_NEAR(starts[i] - starts[i - 1], 50.0, 1e-6) << i;
    }
}

TEST(CyclePacer, EachCycleStartsOnADeliveryAndTheRateStays) {
    struct Case {
        const char* name;
        Clock::duration fragment, phase;
    };
    const Case cases[] = {
        {"5 ms", 5ms, 2ms},    {"10 ms", 10ms, 3ms},
        {"20 ms", 20ms, 7ms},  {"25 ms", 25ms, 1ms},
        {"50 ms", 50ms, 31ms}, {"49.977 ms (1102 samples)", std::chrono::microseconds(49977), 12ms},
    };
    for (const Case& c : cases) {
        const std::vector<Clock::duration> arrivals = Every(c.fragment, c.phase, 61s);
        const std::vector<double> starts = Starts(arrivals, 60s);
        // 20 a second on average, as without sound.
        EXPECT_NEAR(static_cast<double>(starts.size()), 1200.0, 2.0) << c.name;
        for (size_t i = 1; i < starts.size(); ++i) {
            const double since = starts[i] - Ms(c.phase).count();
            const double phase = std::fmod(since, Ms(c.fragment).count());
            // Right on a delivery, never on the timer.
            EXPECT_TRUE(phase < 1e-3 || Ms(c.fragment).count() - phase < 1e-3)
                << c.name << " cycle " << i << " at " << starts[i];
        }
    }
}

TEST(CyclePacer, DeliveriesThatStopHandOverToTheTimer) {
    // Deliveries every 10 ms for 2 s, then none (a server that went away, a file that ended).
    const std::vector<double> starts = Starts(Every(10ms, 4ms, 2s), 4s);
    EXPECT_NEAR(static_cast<double>(starts.size()), 80.0, 1.0);
    // After the first (whose window opens at once) no gap is shorter than half a period, and the
    // one at the hand-over at most two periods: the last delivery's early start, then the timer
    // at the next window's end.
    for (size_t i = 2; i < starts.size(); ++i) {
        const double gap = starts[i] - starts[i - 1];
        EXPECT_GE(gap, 25.0) << i;
        EXPECT_LE(gap, 100.0) << i;
    }
    EXPECT_NEAR(starts.back() - starts[starts.size() - 2], 50.0, 1e-6);
}

TEST(CyclePacer, NothingCatchesUpAfterASlowCycle) {
    // The first cycle takes 300 ms: the next starts on the timer after it, not in a burst.
    const std::vector<double> starts = Starts({}, 1s, 1ms, 300ms);
    ASSERT_GE(starts.size(), 5u);
    EXPECT_GE(starts[1] - starts[0], 300.0);
    EXPECT_GE(starts[2] - starts[1], 50.0);
    for (size_t i = 3; i < starts.size(); ++i) {
        EXPECT_NEAR(starts[i] - starts[i - 1], 50.0, 1e-6) << i;
    }
}

}  // namespace
}  // namespace orbilux
