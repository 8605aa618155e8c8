// SPDX-License-Identifier: GPL-3.0-or-later
// Sinks whose frames are held back, so that the lights keep in step with speakers that lag: each
// frame handed to such a sink reaches it that long after it was handed, in the order handed, from
// the clock's one thread ("orbilux-clock"), which sleeps while nothing waits. A sink with no
// hold-back is shown each frame at once, as without the clock. At the end the clock stops first
// and only then is each sink switched off, so the all-off stays its last write.
//
// Threads: Add from the thread that sets the outputs up (the sinks it returns live as long as
// the clock); a held sink's Show from the engine (the
// cycle) and its AllOff at exit; Status and Name from any thread. `mutex_` guards the queues and
// `stop_`; a held inner sink's Show runs on the clock thread without it, one frame at a time, so
// a sink held back must take its Show from a thread other than the engine's (the USB and
// keyboard sinks only latch; the network outputs guard themselves).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "outputs/light_sink.h"

namespace orbilux {

// At most this many frames wait for one sink: 12.8 s at 20 cycles a second, past any delay the
// program offers. More: the oldest is dropped.
inline constexpr size_t kMaxQueuedFrames = 256;

class OutputClock {
  public:
    using Clock = std::chrono::steady_clock;
    // `now`: the steady clock, or one a test drives (it calls Moved after each step).
    explicit OutputClock(std::function<Clock::time_point()> now = Clock::now);
    ~OutputClock();  // Stop
    OutputClock(const OutputClock&) = delete;
    OutputClock& operator=(const OutputClock&) = delete;

    // The sink to show in place of `inner` (which outlives the clock): frames reach `inner`
    // `hold_back_ms` (0 .. 10000) after they are shown. The thread starts with the first sink held
    // back.
    LightSink& Add(LightSink& inner, uint64_t hold_back_ms);
    // Ends the thread after a frame under way; frames still waiting are dropped. Idempotent.
    void Stop();
    // The driven clock moved: the thread looks at what is due now.
    void Moved();

  private:
    class HeldSink;
    struct Waiting {
        Clock::time_point due;
        LightFrame frame;
    };
    void Loop();
    void Push(HeldSink& sink, const LightFrame& frame);

    const std::function<Clock::time_point()> now_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool stop_ = false;                             // guarded by mutex_
    std::atomic<bool> stopped_{false};              // stop_, for Show without the mutex
    std::vector<std::unique_ptr<HeldSink>> sinks_;  // guarded by mutex_, with their queues
    std::thread thread_;                            // started by the first held sink
};

}  // namespace orbilux
