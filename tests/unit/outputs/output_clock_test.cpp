// SPDX-License-Identifier: GPL-3.0-or-later
// The one output clock on a clock the test drives: held-back frames reach their sinks their
// hold-back later, in order, whatever the hold-back does meanwhile; a sink of its own timing gets
// every frame at once; a task runs at the due times it reports and not before; the all-off comes
// after the clock has stopped and nothing follows it; what waits stays bounded.
#include "outputs/output_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "support/wait_for.h"

namespace orbilux {
namespace {

using Steady = std::chrono::steady_clock;
using test_support::WaitFor;

// Keeps the cycles it was shown and whether AllOff came, in order ("c<n>:<spectrum size>",
// "off").
class RecordingSink final : public LightSink {
  public:
    std::string Name() const override { return "recording"; }
    void Show(const LightFrame& frame) override {
        std::lock_guard lock(mutex_);
        seen_.push_back("c" + std::to_string(frame.cycle) + ":" +
                        std::to_string(frame.analysis.spectrum.size()));
    }
    void AllOff() override {
        std::lock_guard lock(mutex_);
        seen_.push_back("off");
    }
    SinkStatus Status() const override { return {SinkState::Working, {}}; }
    std::vector<std::string> Seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> seen_;
};

// A task that keeps the times it ran at (ms of the driven clock) and is next due at `due_ms`
// (negative: nothing due). It also tells the test that the clock has looked at a new time: the
// clock shows the frames due before it runs its tasks.
class ProbeTask final : public ClockTask {
  public:
    std::optional<Clock::time_point> RunDue(Clock::time_point now) override {
        std::lock_guard lock(mutex_);
        const int64_t ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
        if (due_ms_ >= 0 && ms >= due_ms_) {
            done_.push_back(ms);
            due_ms_ = -1;
        }
        ++runs_;
        last_ms_ = ms;
        if (due_ms_ < 0) {
            return std::nullopt;
        }
        return Clock::time_point(std::chrono::milliseconds(due_ms_));
    }
    void DueAt(int64_t ms) {
        std::lock_guard lock(mutex_);
        due_ms_ = ms;
    }
    std::vector<int64_t> Done() const {
        std::lock_guard lock(mutex_);
        return done_;
    }
    int64_t LastMs() const {
        std::lock_guard lock(mutex_);
        return last_ms_;
    }
    int Runs() const {
        std::lock_guard lock(mutex_);
        return runs_;
    }

  private:
    mutable std::mutex mutex_;
    int64_t due_ms_ = -1;
    std::vector<int64_t> done_;
    int64_t last_ms_ = -1;
    int runs_ = 0;
};

struct DrivenClock {
    std::atomic<int64_t> now_ms{0};
    OutputClock clock{[this] { return Steady::time_point(std::chrono::milliseconds(now_ms)); }};
    ProbeTask probe;
    DrivenClock() { clock.Attach(probe); }
    ~DrivenClock() {
        clock.Detach(probe);
        clock.Stop();
    }
    // To `ms`, and back once the clock has looked at it (shown what is due, run its tasks).
    void To(int64_t ms) {
        now_ms = ms;
        clock.Moved();
        EXPECT_TRUE(WaitFor([&] { return probe.LastMs() == ms; })) << "the clock at " << ms;
    }
};

LightFrame Frame(uint64_t cycle) {
    LightFrame f;
    f.cycle = cycle;
    f.analysis.spectrum.assign(2048, 0.5f);  // the frame's own copy travels with it
    return f;
}

TEST(OutputClock, HeldFramesLeaveInOrderAtTheirTimeWhateverTheHoldBackDoes) {
    DrivenClock t;
    RecordingSink held_inner, own_inner;
    LightSink& held = t.clock.Add(held_inner);
    LightSink& own = t.clock.Add(own_inner, Feed::OwnTiming);
    EXPECT_EQ(held.Name(), "recording");
    auto show = [&](uint64_t cycle) {
        held.Show(Frame(cycle));
        own.Show(Frame(cycle));
    };

    show(1);  // no hold-back: at once
    EXPECT_EQ(held_inner.Seen(), (std::vector<std::string>{"c1:2048"}));
    t.clock.SetHoldBack(120);
    t.To(10);
    show(2);
    t.To(60);
    show(3);
    EXPECT_EQ(own_inner.Seen(), (std::vector<std::string>{"c1:2048", "c2:2048", "c3:2048"}))
        << "a sink of its own timing gets every frame at once";
    t.To(129);
    EXPECT_EQ(held_inner.Seen().size(), 1u) << "nothing before its hold-back";
    t.To(130);
    EXPECT_EQ(held_inner.Seen().size(), 2u);

    // Down to 0 while c3 waits: the next frame queues behind it instead of overtaking.
    t.clock.SetHoldBack(0);
    show(4);
    EXPECT_EQ(held_inner.Seen().size(), 2u);
    t.To(180);
    EXPECT_EQ(held_inner.Seen(),
              (std::vector<std::string>{"c1:2048", "c2:2048", "c3:2048", "c4:2048"}));
    show(5);  // nothing waits now: at once again
    EXPECT_EQ(held_inner.Seen().back(), "c5:2048");

    // Up again, then shorter: a frame with the shorter hold-back leaves after the one before it.
    t.clock.SetHoldBack(200);
    show(6);  // due 380
    t.clock.SetHoldBack(50);
    t.To(200);
    show(7);  // 250 by its own hold-back, but not before c6
    t.To(379);
    EXPECT_EQ(held_inner.Seen().back(), "c5:2048");
    t.To(380);
    EXPECT_EQ(held_inner.Seen().back(), "c7:2048");
    EXPECT_EQ(held_inner.Seen()[5], "c6:2048");
    EXPECT_EQ(t.clock.HoldBack(), 50);
    t.clock.SetHoldBack(100000);
    EXPECT_EQ(t.clock.HoldBack(), kMaxHoldBackMs);
}

TEST(OutputClock, ATaskRunsAtTheTimeItReportsAndNothingWakesWhileNoneIsDue) {
    DrivenClock t;
    t.probe.DueAt(500);
    t.To(100);
    t.To(499);
    EXPECT_TRUE(t.probe.Done().empty());
    t.To(500);
    EXPECT_EQ(t.probe.Done(), (std::vector<int64_t>{500}));

    // Nothing due, on a real clock: the thread sleeps without a timeout.
    OutputClock real;
    ProbeTask idle;
    real.Attach(idle);
    // The thread's first pass and Attach's wake may each run it once.
    ASSERT_TRUE(WaitFor([&] { return idle.Runs() >= 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int settled = idle.Runs();
    EXPECT_LE(settled, 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(idle.Runs(), settled) << "woke with nothing due";
    // A due time 30 ms on: run once at it, then asleep again.
    idle.DueAt(std::chrono::duration_cast<std::chrono::milliseconds>(
                   (Steady::now() + std::chrono::milliseconds(30)).time_since_epoch())
                   .count());
    real.Moved();
    ASSERT_TRUE(WaitFor([&] { return idle.Done().size() == 1; }));
    const int runs = idle.Runs();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(idle.Runs(), runs);
    real.Detach(idle);
}

TEST(OutputClock, TheAllOffIsLastEvenWithFramesHeld) {
    DrivenClock t;
    RecordingSink a_inner, b_inner;
    LightSink& a = t.clock.Add(a_inner);
    LightSink& b = t.clock.Add(b_inner, Feed::OwnTiming);
    t.clock.SetHoldBack(300);
    for (uint64_t c = 1; c <= 5; ++c) {
        a.Show(Frame(c));
        b.Show(Frame(c));
        t.To(static_cast<int64_t>(c) * 50);
    }
    t.To(360);  // c1 (due 300) and c2 (due 350) out, c3..c5 still held
    EXPECT_EQ(a_inner.Seen().size(), 2u);
    EXPECT_GT(t.clock.Waiting(), 0u);
    a.AllOff();  // stops the clock first
    b.AllOff();
    a.Show(Frame(6));
    b.Show(Frame(6));
    t.now_ms = 10000;
    t.clock.Moved();
    EXPECT_EQ(a_inner.Seen(), (std::vector<std::string>{"c1:2048", "c2:2048", "off"}));
    EXPECT_EQ(b_inner.Seen().back(), "off");
    EXPECT_EQ(b_inner.Seen().size(), 6u);
    EXPECT_EQ(t.clock.Waiting(), 0u);
}

TEST(OutputClock, WhatWaitsIsBoundedByTheLongestHoldBack) {
    DrivenClock t;
    RecordingSink inner;
    LightSink& sink = t.clock.Add(inner);
    t.clock.SetHoldBack(kMaxHoldBackMs);
    // 10 s of cycles 50 ms apart: never more than the hold-back's worth waits.
    size_t most = 0;
    for (uint64_t c = 1; c <= 200; ++c) {
        sink.Show(Frame(c));
        t.To(static_cast<int64_t>(c) * 50);
        most = std::max(most, t.clock.Waiting());
    }
    // Each look at the clock comes 50 ms after a frame: the frame a hold-back before it has left.
    constexpr size_t kHeld = kMaxHoldBackMs / 50 - 1;
    EXPECT_EQ(most, kHeld);
    EXPECT_EQ(inner.Seen().size(), 200u - kHeld);
    // A burst at one time (a stalled worker catching up) is capped, the newest kept.
    for (uint64_t c = 1000; c < 1300; ++c) {
        sink.Show(Frame(c));
    }
    EXPECT_LE(t.clock.Waiting(), kMaxQueuedFrames);
    t.To(100000);
    EXPECT_EQ(inner.Seen().back(), "c1299:2048");
}

}  // namespace
}  // namespace orbilux
