// SPDX-License-Identifier: GPL-3.0-or-later
// "Check the timing": a click once a second into the monitored sink, and every light flashing
// white at the moment the click should be heard, held back as the lights are. It ends by itself
// after kRunMs, at Stop, and with the object.
//
// Threads: Start, Stop and the destructor on the user-interface thread. The clicks arrive on the
// click backend's thread (OnClick). `mutex_` guards `state_` and `started_ms_`; it is never held
// while calling the click seam (whose Stop waits for a click under way) or `post_to_ui`.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "outputs/hold_back.h"
#include "seams/click_sound.h"

namespace orbilux {

class TimingCheck {
  public:
    enum class State {
        Idle,      // no clicks
        Running,   // a click a second, a flash with each
        Stopping,  // the time is up; the user-interface thread stops the clicks soon
    };
    static constexpr uint64_t kRunMs = 30000;  // how long a check runs at most, milliseconds

    // now_ms: the steady clock in milliseconds (the light frames' clock). post_to_ui queues a
    // call onto the user-interface thread (it must only queue); the owner outlives what it
    // queued, or the event loop has ended before the owner goes.
    TimingCheck(ClickSound& clicks, HoldBack& hold, std::function<uint64_t()> now_ms,
                std::function<void(std::function<void()>)> post_to_ui);
    ~TimingCheck();
    TimingCheck(const TimingCheck&) = delete;
    TimingCheck& operator=(const TimingCheck&) = delete;

    // Starts the clicks into the sink behind `source`; false when none can be played.
    [[nodiscard]] bool Start(const std::string& source);
    void Stop();
    State Current() const;
    // Stops a check whose time is up even when no click came to end it (the sound server gone);
    // user-interface thread. True when it stopped one.
    bool StopIfOver();
    // Called on the user-interface thread after the check ended by itself. Set before Start.
    void SetEndedListener(std::function<void()> listener) { ended_ = std::move(listener); }

  private:
    void OnClick(uint64_t at_ms);

    ClickSound& clicks_;
    HoldBack& hold_;
    const std::function<uint64_t()> now_ms_;
    const std::function<void(std::function<void()>)> post_to_ui_;
    std::function<void()> ended_;  // user-interface thread

    mutable std::mutex mutex_;
    State state_ = State::Idle;  // mutex_
    uint64_t started_ms_ = 0;    // mutex_
};

}  // namespace orbilux
