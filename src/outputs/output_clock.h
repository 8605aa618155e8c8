// SPDX-License-Identifier: GPL-3.0-or-later
// The one output clock: the one thread ("orbilux-clock") that decides when every sink is
// written. It sleeps until the earliest thing due of any sink: a frame held back, or the next
// due time a timed task reports (the network outputs' fades between cycles, sACN repeats,
// keep-alives, discovery, retries and dark frames of outputs taken off the list). With nothing
// due it waits without a timeout, so nothing wakes when there is nothing to do.
//
// Each sink is fed in one of two ways (Feed). HeldBack: with no hold-back a frame is shown at
// once in the cycle (latest-only, as the sink itself handles it: the USB and keyboard sinks
// latch); with one, frames wait here in time order and each goes out its hold-back after it was
// handed over. OwnTiming: the frame is handed on at once, and the sink holds back by itself on
// this clock as a timed task (the network outputs, whose fades and repeats must keep their
// timing relative to the held frames).
//
// At the end Stop comes first (the engine calls it, and every sink's AllOff calls it again):
// frames still waiting are dropped and the thread joined, so each sink's all-off after it is its
// last write.
//
// Threads: Add, Attach and GuardShowsWith from the thread that sets the outputs up, SetHoldBack
// from any thread; a sink's Show and AllOff from the engine; Detach from a
// task's owner, which it waits for a run of the task under way. `mutex_` guards the queues;
// `tasks_mutex_` guards `tasks_` and is held while tasks run on the clock thread (so a task is
// never run after Detach returns); the hold-back and `stopped_` are atomics the cycle reads.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "outputs/clock_wake.h"
#include "outputs/light_sink.h"

namespace orbilux {

// The longest overall hold-back, ms (0 .. this).
inline constexpr int64_t kMaxHoldBackMs = 2500;
// At most this many frames wait for one sink: 3.2 s at 20 cycles a second, past the longest
// hold-back. More: the oldest is dropped (a burst of cycles cannot grow the queue).
inline constexpr size_t kMaxQueuedFrames = 64;

// Something the clock runs at the due times it reports.
class ClockTask {
  public:
    using Clock = std::chrono::steady_clock;
    virtual ~ClockTask() = default;
    // On the clock's thread: does what is due at `now`; returns when it next has something due
    // (none: nothing until the wake is notified).
    virtual std::optional<Clock::time_point> RunDue(Clock::time_point now) = 0;
};

enum class Feed {
    HeldBack,   // by the overall hold-back, here
    OwnTiming,  // at once: the sink holds back by itself, as a task of this clock
};

class OutputClock {
  public:
    using Clock = std::chrono::steady_clock;
    // `now`: the steady clock, or one a test drives (it calls Moved after each step).
    explicit OutputClock(std::function<Clock::time_point()> now = Clock::now);
    ~OutputClock();  // Stop
    OutputClock(const OutputClock&) = delete;
    OutputClock& operator=(const OutputClock&) = delete;

    // The sink to show in place of `inner`, which outlives the clock's running (Stop).
    LightSink& Add(LightSink& inner, Feed feed = Feed::HeldBack);
    void Attach(ClockTask& task);
    // Returns once the task is no longer run (and after a run under way).
    void Detach(ClockTask& task);
    // Frames handed over from now wait `ms` (clamped to 0 .. kMaxHoldBackMs); frames already
    // waiting keep their time, and none overtakes another.
    void SetHoldBack(int64_t ms);
    int64_t HoldBack() const { return hold_back_ms_; }
    // The mutex a held frame is shown under, as the cycle shows its frames (the engine's);
    // before any frame is held. Stop must then never be called with it held while the thread
    // runs (the engine stops the clock first).
    void GuardShowsWith(std::mutex* mutex) { show_mutex_ = mutex; }
    // The wake of the clock's thread, for tasks and what they start.
    const std::shared_ptr<ClockWake>& Wake() const { return wake_; }
    // Ends the thread after a frame or task under way; frames still waiting are dropped.
    // Idempotent.
    void Stop();
    bool Stopped() const { return stopped_; }
    // The driven clock moved: the thread looks at what is due now.
    void Moved() { wake_->Notify(); }
    // Frames waiting for all sinks together.
    size_t Waiting() const;

  private:
    class ClockedSink;
    struct Held {
        Clock::time_point due;
        LightFrame frame;
    };
    void Loop();
    void Push(ClockedSink& sink, const LightFrame& frame);
    // Shows every frame due at `now`; when the next waiting one is due.
    std::optional<Clock::time_point> ShowDue(Clock::time_point now);

    const std::shared_ptr<ClockWake> wake_ = std::make_shared<ClockWake>();
    std::atomic<int64_t> hold_back_ms_{0};
    std::atomic<bool> stopped_{false};
    std::atomic<std::mutex*> show_mutex_{nullptr};
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<ClockedSink>> sinks_;  // guarded by mutex_, with their queues
    std::mutex tasks_mutex_;
    std::vector<ClockTask*> tasks_;  // guarded by tasks_mutex_
    std::thread thread_;             // last: started when everything else exists
};

}  // namespace orbilux
