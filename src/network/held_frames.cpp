// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/held_frames.h"

namespace orbilux {

void HeldFrames::Push(ShownChannels shown) {
    if (!frames_.empty() && shown.time_ms < frames_.back().time_ms) {
        ++dropped_;
        return;
    }
    if (frames_.size() >= kMaxHeldFrames) {
        frames_.pop_front();
        ++dropped_;
    }
    frames_.push_back(std::move(shown));
}

std::optional<uint64_t> HeldFrames::DueAt() const {
    if (frames_.empty()) {
        return std::nullopt;
    }
    return frames_.front().time_ms + hold_back_ms_;
}

std::vector<ShownChannels> HeldFrames::TakeDue(uint64_t now_ms) {
    std::vector<ShownChannels> due;
    while (!frames_.empty() && frames_.front().time_ms + hold_back_ms_ <= now_ms) {
        const bool stale = frames_.front().time_ms + hold_back_ms_ + kStaleHeldFrameMs < now_ms;
        const bool newer_due =
            frames_.size() > 1 && frames_[1].time_ms + hold_back_ms_ + kStaleHeldFrameMs < now_ms;
        if (stale && newer_due) {
            frames_.pop_front();  // a newer stale one follows: only the newest of them goes
            ++dropped_;
            continue;
        }
        due.push_back(std::move(frames_.front()));
        frames_.pop_front();
    }
    if (!due.empty()) {
        last_taken_ = due.back();
    }
    return due;
}

}  // namespace orbilux
