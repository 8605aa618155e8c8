// SPDX-License-Identifier: GPL-3.0-or-later
#include "outputs/output_clock.h"

#include <pthread.h>

#include <algorithm>

namespace orbilux {

class OutputClock::ClockedSink final : public LightSink {
  public:
    ClockedSink(OutputClock& clock, LightSink& inner, Feed feed)
        : clock_(clock), inner_(inner), feed_(feed) {}
    std::string Name() const override { return inner_.Name(); }
    void Show(const LightFrame& frame) override {
        if (clock_.stopped_) {
            return;  // nothing after the all-off
        }
        // At once while nothing of this sink waits: a frame never overtakes a held one.
        if (feed_ == Feed::OwnTiming || (clock_.hold_back_ms_ == 0 && queued_ == 0)) {
            inner_.Show(frame);
        } else {
            clock_.Push(*this, frame);
        }
    }
    void AllOff() override {
        clock_.Stop();
        inner_.AllOff();
    }
    SinkStatus Status() const override { return inner_.Status(); }
    SinkCapabilities Capabilities() const override { return inner_.Capabilities(); }
    bool WantsEarlierAnalysis() const override { return inner_.WantsEarlierAnalysis(); }

    OutputClock& clock_;
    LightSink& inner_;
    const Feed feed_;
    std::deque<Held> waiting_;       // guarded by the clock's mutex_
    std::atomic<size_t> queued_{0};  // waiting_.size(), for Show without the mutex
};

OutputClock::OutputClock(std::function<Clock::time_point()> now) {
    wake_->now = std::move(now);
    thread_ = std::thread([this] { Loop(); });
    pthread_setname_np(thread_.native_handle(), "orbilux-clock");
}

OutputClock::~OutputClock() {
    Stop();
}

LightSink& OutputClock::Add(LightSink& inner, Feed feed) {
    std::lock_guard lock(mutex_);
    sinks_.push_back(std::make_unique<ClockedSink>(*this, inner, feed));
    return *sinks_.back();
}

void OutputClock::Attach(ClockTask& task) {
    {
        std::lock_guard lock(tasks_mutex_);
        tasks_.push_back(&task);
    }
    wake_->Notify();
}

void OutputClock::Detach(ClockTask& task) {
    std::lock_guard lock(tasks_mutex_);
    std::erase(tasks_, &task);
}

void OutputClock::SetHoldBack(int64_t ms) {
    hold_back_ms_ = std::clamp<int64_t>(ms, 0, kMaxHoldBackMs);
    wake_->Notify();
}

void OutputClock::Push(ClockedSink& sink, const LightFrame& frame) {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) {
            return;
        }
        auto due = wake_->Now() + std::chrono::milliseconds(hold_back_ms_.load());
        if (!sink.waiting_.empty()) {
            due = std::max(due, sink.waiting_.back().due);  // a shorter hold-back overtakes none
        }
        if (sink.waiting_.size() >= kMaxQueuedFrames) {
            sink.waiting_.pop_front();
            --sink.queued_;
        }
        sink.waiting_.push_back({due, frame});
        ++sink.queued_;
    }
    wake_->Notify();
}

size_t OutputClock::Waiting() const {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (const auto& s : sinks_) {
        n += s->waiting_.size();
    }
    return n;
}

void OutputClock::Stop() {
    stopped_ = true;
    {
        std::lock_guard lock(mutex_);
        for (auto& s : sinks_) {
            s->waiting_.clear();
        }
    }
    {
        std::lock_guard lock(wake_->mutex);
        wake_->stop = true;
    }
    wake_->cv.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
    }
    std::lock_guard lock(mutex_);
    for (auto& s : sinks_) {
        s->queued_ = 0;
    }
}

std::optional<OutputClock::Clock::time_point> OutputClock::ShowDue(Clock::time_point now) {
    while (!stopped_) {
        ClockedSink* next = nullptr;
        LightFrame frame;
        {
            std::lock_guard lock(mutex_);
            for (auto& s : sinks_) {
                if (!s->waiting_.empty() &&
                    (next == nullptr || s->waiting_.front().due < next->waiting_.front().due)) {
                    next = s.get();
                }
            }
            if (next == nullptr) {
                return std::nullopt;
            }
            if (next->waiting_.front().due > now) {
                return next->waiting_.front().due;
            }
            frame = std::move(next->waiting_.front().frame);
            next->waiting_.pop_front();
        }
        // Counted off under the guard: a cycle that comes after this show finds nothing of the
        // sink waiting and shows its frame at once.
        if (std::mutex* guard = show_mutex_; guard != nullptr) {
            std::lock_guard lock(*guard);
            if (!stopped_) {
                next->inner_.Show(frame);
            }
            --next->queued_;
        } else {
            next->inner_.Show(frame);
            --next->queued_;
        }
    }
    return std::nullopt;
}

void OutputClock::Loop() {
    std::unique_lock wake(wake_->mutex);
    while (!wake_->stop) {
        wake_->pending = false;
        wake.unlock();
        const auto now = wake_->Now();
        std::optional<Clock::time_point> next = ShowDue(now);
        {
            std::lock_guard lock(tasks_mutex_);
            for (ClockTask* task : tasks_) {
                if (const auto at = task->RunDue(now)) {
                    next = next ? std::min(*next, *at) : *at;
                }
            }
        }
        wake.lock();
        if (wake_->stop || wake_->pending) {
            continue;
        }
        // By the span: the clock may be one a test drives, which says when it moves.
        if (next) {
            wake_->cv.wait_for(wake, *next - wake_->Now());
        } else {
            wake_->cv.wait(wake);
        }
    }
}

}  // namespace orbilux
