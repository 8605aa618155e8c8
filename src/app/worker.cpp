// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/worker.h"

#include <pthread.h>

namespace orbilux {

void Worker::Done::Set() {
    std::lock_guard lock(mutex_);
    done_ = true;
    cv_.notify_all();
}

void Worker::Start(std::function<void()> cycle, CyclePacer pacer) {
    if (thread_.joinable()) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        stop_ = false;
        listening_ = false;
    }
    thread_ = std::thread([this, cycle = std::move(cycle), pacer]() mutable {
        for (;;) {
            pacer.CycleStarts(CyclePacer::Clock::now());
            cycle();
            std::unique_lock lock(mutex_);
            window_opens_ = pacer.WindowOpens();
            arrived_ = false;
            listening_ = true;
            cv_.wait_until(lock, pacer.Deadline(), [this] { return stop_ || arrived_; });
            listening_ = false;
            if (stop_) {
                return;
            }
        }
    });
    // Named, so that per-thread figures (top -H, /proc) tell it apart.
    pthread_setname_np(thread_.native_handle(), "orbilux-cycle");
}

void Worker::SamplesArrived() {
    {
        std::lock_guard lock(mutex_);
        if (!listening_ || arrived_ || CyclePacer::Clock::now() < window_opens_) {
            return;
        }
        arrived_ = true;
    }
    cv_.notify_all();
}

void Worker::Stop() {
    std::shared_ptr<Done> waiting;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        waiting = waiting_;
    }
    cv_.notify_all();
    if (waiting) {
        std::lock_guard lock(waiting->mutex_);
        waiting->stopped_ = true;
        waiting->cv_.notify_all();
    }
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::shared_ptr<Worker::Done> Worker::NewDone() {
    return std::make_shared<Done>();
}

bool Worker::WaitUntilDone(const std::shared_ptr<Done>& done,
                           const std::function<void()>& between) {
    {
        std::lock_guard lock(mutex_);
        if (stop_) {
            return false;
        }
        waiting_ = done;
    }
    bool finished = false;
    {
        std::unique_lock lock(done->mutex_);
        // Work handed over before `waiting_` was set had no one to nudge: look once at the start.
        done->nudged_ = true;
        for (;;) {
            done->cv_.wait(lock, [&] { return done->done_ || done->stopped_ || done->nudged_; });
            if (done->done_ || done->stopped_) {
                finished = done->done_;
                break;
            }
            done->nudged_ = false;
            lock.unlock();
            if (between) {
                between();
            }
            lock.lock();
        }
    }
    std::lock_guard lock(mutex_);
    waiting_.reset();
    return finished;
}

void Worker::Nudge() {
    std::shared_ptr<Done> waiting;
    {
        std::lock_guard lock(mutex_);
        waiting = waiting_;
    }
    if (waiting) {
        std::lock_guard lock(waiting->mutex_);
        waiting->nudged_ = true;
        waiting->cv_.notify_all();
    }
}

}  // namespace orbilux
