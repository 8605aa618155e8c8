// SPDX-License-Identifier: GPL-3.0-or-later
#include "outputs/output_clock.h"

#include <pthread.h>

namespace orbilux {

class OutputClock::HeldSink final : public LightSink {
  public:
    HeldSink(OutputClock& clock, LightSink& inner, uint64_t hold_back_ms)
        : clock_(clock), inner_(inner), hold_back_(std::chrono::milliseconds(hold_back_ms)) {}
    std::string Name() const override { return inner_.Name(); }
    void Show(const LightFrame& frame) override {
        if (clock_.stopped_) {
            return;  // nothing after the all-off
        }
        if (hold_back_.count() == 0) {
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

    OutputClock& clock_;
    LightSink& inner_;
    const std::chrono::milliseconds hold_back_;
    std::deque<Waiting> waiting_;  // guarded by the clock's mutex_
};

OutputClock::OutputClock(std::function<Clock::time_point()> now) : now_(std::move(now)) {}

OutputClock::~OutputClock() {
    Stop();
}

LightSink& OutputClock::Add(LightSink& inner, uint64_t hold_back_ms) {
    LightSink* added = nullptr;
    {
        std::lock_guard lock(mutex_);
        sinks_.push_back(std::make_unique<HeldSink>(*this, inner, hold_back_ms));
        added = sinks_.back().get();
    }
    if (hold_back_ms > 0 && !thread_.joinable()) {
        thread_ = std::thread([this] { Loop(); });
        pthread_setname_np(thread_.native_handle(), "orbilux-clock");
    }
    return *added;
}

void OutputClock::Push(HeldSink& sink, const LightFrame& frame) {
    {
        std::lock_guard lock(mutex_);
        if (stop_) {
            return;
        }
        if (sink.waiting_.size() >= kMaxQueuedFrames) {
            sink.waiting_.pop_front();
        }
        sink.waiting_.push_back({now_() + sink.hold_back_, frame});
    }
    cv_.notify_all();
}

void OutputClock::Stop() {
    stopped_ = true;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        for (auto& s : sinks_) {
            s->waiting_.clear();
        }
    }
    cv_.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
    }
}

void OutputClock::Moved() {
    { std::lock_guard lock(mutex_); }
    cv_.notify_all();
}

void OutputClock::Loop() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        HeldSink* next = nullptr;
        for (auto& s : sinks_) {
            if (!s->waiting_.empty() &&
                (next == nullptr || s->waiting_.front().due < next->waiting_.front().due)) {
                next = s.get();
            }
        }
        if (next == nullptr) {
            cv_.wait(lock);
            continue;
        }
        const auto now = now_();
        if (next->waiting_.front().due > now) {
            // By the span: the clock may be one a test drives, which says when it moves.
            cv_.wait_for(lock, next->waiting_.front().due - now);
            continue;
        }
        const LightFrame frame = std::move(next->waiting_.front().frame);
        next->waiting_.pop_front();
        lock.unlock();
        next->inner_.Show(frame);
        lock.lock();
    }
}

}  // namespace orbilux
