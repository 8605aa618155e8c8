// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/timing_check.h"

#include <utility>

namespace orbilux {

TimingCheck::TimingCheck(ClickSound& clicks, HoldBack& hold, std::function<uint64_t()> now_ms,
                         std::function<void(std::function<void()>)> post_to_ui)
    : clicks_(clicks),
      hold_(hold),
      now_ms_(std::move(now_ms)),
      post_to_ui_(std::move(post_to_ui)) {}

TimingCheck::~TimingCheck() {
    Stop();
}

bool TimingCheck::Start(const std::string& source) {
    Stop();
    {
        std::lock_guard lock(mutex_);
        state_ = State::Running;
        started_ms_ = now_ms_();
    }
    if (!clicks_.Start(source, [this](uint64_t at_ms) { OnClick(at_ms); })) {
        std::lock_guard lock(mutex_);
        state_ = State::Idle;
        return false;
    }
    return true;
}

void TimingCheck::Stop() {
    clicks_.Stop();
    std::lock_guard lock(mutex_);
    state_ = State::Idle;
}

TimingCheck::State TimingCheck::Current() const {
    std::lock_guard lock(mutex_);
    return state_;
}

bool TimingCheck::StopIfOver() {
    {
        std::lock_guard lock(mutex_);
        if (state_ == State::Idle || now_ms_() - started_ms_ < kRunMs) {
            return false;
        }
    }
    Stop();
    return true;
}

void TimingCheck::OnClick(uint64_t at_ms) {
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::Running) {
            return;
        }
        if (now_ms_() - started_ms_ < kRunMs) {
            // The frame that would show the click's sound is made the program's own time
            // (capture to frame and the analysis's rise) after it was at the monitor; the output
            // clock then holds it back with the lights, by the speakers' figure less that time.
            const HoldBackDecision d = hold_.Decision();
            hold_.AskFlash(at_ms + static_cast<uint64_t>(d.own_ms));
            return;
        }
        state_ = State::Stopping;
    }
    post_to_ui_([this] {
        if (Current() != State::Stopping) {
            return;  // stopped or started again meanwhile
        }
        Stop();
        if (ended_) {
            ended_();
        }
    });
}

}  // namespace orbilux
