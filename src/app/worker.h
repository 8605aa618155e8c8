// SPDX-License-Identifier: GPL-3.0-or-later
// The analysis worker: a thread that runs one cycle, waits for the next one's start (new samples
// in its window, or the timer; see CyclePacer), and runs it, until it is told to stop. It can also
// wait for another thread to finish something (a message box), doing the work that others hand it
// meanwhile, and give up that wait when it is told to stop.
//
// Threads: Start and Stop come from the owning (user-interface) thread; WaitUntilDone from the
// worker itself; a Done is set and Nudge called from any thread; SamplesArrived from the
// capture's thread.
// `mutex_` guards `stop_`, `waiting_`, `listening_`, `window_opens_` and `arrived_`.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "app/cycle_pacer.h"

namespace orbilux {

class Worker {
  public:
    // Something another thread finishes; shared so that a late Set after the wait gave up is
    // harmless.
    class Done {
      public:
        void Set();

      private:
        friend class Worker;
        std::mutex mutex_;
        std::condition_variable cv_;
        bool done_ = false;     // guarded by mutex_
        bool stopped_ = false;  // guarded by mutex_: the worker was told to stop
        bool nudged_ = false;   // guarded by mutex_: work was handed over meanwhile
    };

    Worker() = default;
    ~Worker() { Stop(); }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Runs `cycle` at the starts `pacer` gives, until Stop. Does nothing when already running.
    void Start(std::function<void()> cycle, CyclePacer pacer);
    // Tells the worker to stop, wakes it from a pause or a wait, and joins it; idempotent.
    void Stop();
    bool Running() const { return thread_.joinable(); }
    // New samples can be read: starts the next cycle now if its window is open. Cheap when it is
    // not (no wake-up), so the capture may call it on every delivery.
    void SamplesArrived();

    // On the worker: a Done for the next WaitUntilDone.
    std::shared_ptr<Done> NewDone();
    // On the worker: true once `done` is set, false when told to stop first. Runs `between` once
    // at the start and again after each Nudge, outside every lock of the worker, so that work
    // handed to it meanwhile (the commands that are its turn) does not wait for `done`.
    bool WaitUntilDone(const std::shared_ptr<Done>& done, const std::function<void()>& between);
    // Any thread: the worker has work again; a WaitUntilDone under way runs its `between`.
    void Nudge();

  private:
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool stop_ = false;                             // guarded by mutex_
    std::shared_ptr<Done> waiting_;                 // guarded by mutex_: the Done being waited for
    bool listening_ = false;                        // guarded by mutex_: between two cycles
    CyclePacer::Clock::time_point window_opens_{};  // guarded by mutex_
    bool arrived_ = false;  // guarded by mutex_: samples arrived inside the window
};

}  // namespace orbilux
