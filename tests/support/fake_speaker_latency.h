// SPDX-License-Identifier: GPL-3.0-or-later
// A scripted speaker latency: the test sets what the server would report; like the real backend
// it calls the change listener on a change (from whichever thread the test changes it on) and
// remembers the source it was asked to follow.
//
// Threads: `mutex_` guards everything; the listener is called without it held.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "seams/speaker_latency.h"

namespace orbilux::test {

class FakeSpeakerLatency final : public SpeakerLatency {
  public:
    void Set(SpeakerLatencyReport report) {
        std::function<void()> listener;
        {
            std::lock_guard lock(mutex_);
            if (report == report_) {
                return;
            }
            report_ = std::move(report);
            listener = listener_;
        }
        if (listener) {
            listener();
        }
    }
    void Follow(const std::string& source) override {
        std::lock_guard lock(mutex_);
        followed_ = source;
    }
    std::string Followed() const {
        std::lock_guard lock(mutex_);
        return followed_;
    }
    SpeakerLatencyReport Latest() const override {
        std::lock_guard lock(mutex_);
        return report_;
    }
    void SetChangeListener(std::function<void()> listener) override {
        std::lock_guard lock(mutex_);
        listener_ = std::move(listener);
    }

  private:
    mutable std::mutex mutex_;
    SpeakerLatencyReport report_;
    std::string followed_;
    std::function<void()> listener_;
};

}  // namespace orbilux::test
