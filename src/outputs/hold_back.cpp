// SPDX-License-Identifier: GPL-3.0-or-later
#include "outputs/hold_back.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace orbilux {

namespace {

// The window and the tooltip are told of a change of at least this much (milliseconds), so that
// the own time's wobble from cycle to cycle wakes nobody.
constexpr int kNotifyStepMs = 5;

}  // namespace

HoldBackDecision DecideHoldBack(const LightDelaySetting& setting, std::optional<int> speaker_ms,
                                bool no_sink, int capture_ms) {
    HoldBackDecision d;
    d.capture_ms = std::max(capture_ms, 0);
    d.own_ms = d.capture_ms + kAnalysisRiseMs;
    if (!setting.automatic) {
        d.hold_ms = std::clamp(setting.by_hand_ms, kMinLightDelayMs, kMaxLightDelayMs);
        d.reason = HoldBackReason::ByHand;
        return d;
    }
    const int trim = std::clamp(setting.trim_ms, kMinLightDelayTrimMs, kMaxLightDelayTrimMs);
    if (no_sink) {
        d.reason = HoldBackReason::NoSink;
    } else if (!speaker_ms) {
        d.reason = HoldBackReason::NoFigure;
    } else {
        d.speaker_ms = *speaker_ms;
        const int hold = *speaker_ms - d.own_ms + trim;
        d.hold_ms = std::max(hold, 0);
        d.reason = hold > 0 ? HoldBackReason::Speakers : HoldBackReason::OwnTimeLarger;
        return d;
    }
    // With no figure the trim alone is the hold-back: a user who measured by the check keeps it.
    d.hold_ms = std::max(trim, 0);
    return d;
}

SpeakerFigureFilter::Result SpeakerFigureFilter::Take(const SpeakerLatencyReport& report) {
    Result r;
    if (report.kind == SpeakerLatencyReport::Kind::Figure) {
        const int64_t us = report.latency_us;
        const bool usable = us > 0 && us <= kMaxSpeakerLatencyUs &&
                            (!last_good_us_ || std::llabs(us - *last_good_us_) < kSpeakerJumpUs);
        if (usable) {
            last_good_us_ = us;
        } else {
            r.rejected = true;
        }
    } else if (report.kind == SpeakerLatencyReport::Kind::NoFigure) {
        r.rejected = true;
    }
    if (last_good_us_) {
        r.speaker_ms = static_cast<int>((*last_good_us_ + 500) / 1000);
    }
    return r;
}

void OwnTimeMeter::Add(int own_ms) {
    if (own_ms < 0 || own_ms > kMaxOwnMs) {
        return;
    }
    samples_[next_] = own_ms;
    next_ = (next_ + 1) % kSamples;
    count_ = std::min(count_ + 1, kSamples);
}

std::optional<int> OwnTimeMeter::Median() const {
    if (count_ == 0) {
        return std::nullopt;
    }
    std::vector<int> v(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(count_));
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(count_ / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

HoldBack::HoldBack(Log& log) : log_(log) {}

HoldBackDecision HoldBack::DecideLocked() const {
    const bool no_sink = report_.kind == SpeakerLatencyReport::Kind::NoServer ||
                         report_.kind == SpeakerLatencyReport::Kind::NotSink;
    return DecideHoldBack(setting_, no_sink ? std::nullopt : speaker_ms_, no_sink,
                          own_.Median().value_or(0));
}

void HoldBack::ChangedIfMoved(const HoldBackDecision& before) {
    std::function<void()> listener;
    {
        std::lock_guard lock(mutex_);
        const HoldBackDecision now = DecideLocked();
        if (now.reason == before.reason && std::abs(now.hold_ms - before.hold_ms) < kNotifyStepMs &&
            now.speaker_ms == before.speaker_ms) {
            return;
        }
        listener = listener_;
    }
    if (listener) {
        listener();
    }
}

void HoldBack::SetSetting(const LightDelaySetting& setting) {
    HoldBackDecision before;
    {
        std::lock_guard lock(mutex_);
        before = DecideLocked();
        setting_ = setting;
    }
    ChangedIfMoved(before);
}

LightDelaySetting HoldBack::Setting() const {
    std::lock_guard lock(mutex_);
    return setting_;
}

void HoldBack::SetReport(const SpeakerLatencyReport& report) {
    HoldBackDecision before;
    bool say = false;
    int keep_ms = 0;
    {
        std::lock_guard lock(mutex_);
        before = DecideLocked();
        report_ = report;
        const SpeakerFigureFilter::Result r = filter_.Take(report);
        speaker_ms_ = r.speaker_ms;
        if (r.rejected && !said_unusable_) {
            said_unusable_ = true;
            say = true;
            keep_ms = r.speaker_ms.value_or(0);
        }
    }
    if (say) {
        log_.Info("lights in step: the sound server reports no usable latency for \"" +
                  report.sink_description + "\" (" + std::to_string(report.latency_us) +
                  " us); using " + std::to_string(keep_ms) + " ms");
    }
    ChangedIfMoved(before);
}

SpeakerLatencyReport HoldBack::Report() const {
    std::lock_guard lock(mutex_);
    return report_;
}

void HoldBack::AddOwnTime(int capture_ms) {
    HoldBackDecision before;
    {
        std::lock_guard lock(mutex_);
        before = DecideLocked();
        own_.Add(capture_ms);
    }
    ChangedIfMoved(before);
}

int HoldBack::HoldBackMs() const {
    std::lock_guard lock(mutex_);
    return DecideLocked().hold_ms;
}

HoldBackDecision HoldBack::Decision() const {
    std::lock_guard lock(mutex_);
    return DecideLocked();
}

void HoldBack::AskFlash(uint64_t heard_ms) {
    std::lock_guard lock(mutex_);
    flash_at_ = heard_ms;
}

bool HoldBack::FlashDue(uint64_t now_ms) {
    std::lock_guard lock(mutex_);
    if (!flash_at_ || now_ms < *flash_at_) {
        return false;
    }
    if (now_ms >= *flash_at_ + kFlashMs) {
        flash_at_.reset();
        return false;
    }
    return true;
}

void HoldBack::SetChangeListener(std::function<void()> listener) {
    listener_ = std::move(listener);
}

}  // namespace orbilux
