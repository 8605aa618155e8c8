// SPDX-License-Identifier: GPL-3.0-or-later
// The thread of a sink whose device can keep a write waiting: the sink latches the newest frame
// from Show, the thread takes it and writes it, and a frame not yet taken when the next one
// comes is replaced, never queued. The thread sleeps until a frame is latched.
//
// Threads: Latch and Guarded on any thread (the sink's Show on the worker, its poll on the
// user-interface thread); `take` runs on the sender thread under `mutex_`, `send` on it without;
// End and WaitIdle on any thread but the sender. `mutex_` guards whatever the sink keeps latched
// (only touched inside Latch, Guarded and `take`) and the sender's own state below. It is never
// held during `send`, so a sink's other locks are always taken after it or without it.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace orbilux {

class LatestOnlySender {
  public:
    // `name`: the thread's name (at most 15 characters). `take` moves the latched frame into
    // what `send` writes. The thread starts here.
    LatestOnlySender(const char* name, std::function<void()> take, std::function<void()> send);
    ~LatestOnlySender();  // End
    LatestOnlySender(const LatestOnlySender&) = delete;
    LatestOnlySender& operator=(const LatestOnlySender&) = delete;

    // Runs `fill` under the mutex to latch a frame and wakes the thread; false, without running
    // it, once ended.
    template <typename Fn>
    bool Latch(Fn&& fill) {
        {
            std::lock_guard lock(mutex_);
            if (stage_ != Stage::Sending) {
                return false;
            }
            fill();
            pending_ = true;
        }
        work_.notify_one();
        return true;
    }
    // Runs `fn` under the mutex without waking the thread (a change for the next frame).
    template <typename Fn>
    void Guarded(Fn&& fn) {
        std::lock_guard lock(mutex_);
        fn();
    }
    // Drops a frame not yet taken, waits for a send under way and ends the thread; idempotent.
    // Afterwards nothing is sent, so the caller's own writes are the last.
    void End();
    // Returns once everything latched has been sent, or the thread has ended (tests, benchmarks).
    void WaitIdle();

  private:
    enum class Stage { Sending, Ended };  // never back

    void Loop();

    std::function<void()> take_;
    std::function<void()> send_;
    std::mutex mutex_;
    std::condition_variable work_;  // the thread waits for a frame or the end
    std::condition_variable idle_;  // WaitIdle waits for the thread to catch up
    bool pending_ = false;          // guarded by mutex_: a frame is latched and not taken
    bool sending_ = false;          // guarded by mutex_: `send` runs
    Stage stage_ = Stage::Sending;  // guarded by mutex_
    std::thread thread_;            // last: starts once the rest is made
};

}  // namespace orbilux
