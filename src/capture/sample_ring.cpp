// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/sample_ring.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace orbilux {

void SampleRing::Open(Clock::time_point now) {
    if (open_) {
        return;
    }
    ring_.fill(0);
    write_pos_ = 0;
    last_push_ = now;
    open_ = true;
}

void SampleRing::Push(const int16_t* samples, size_t count, Clock::time_point now) {
    if (count > kRingSamples) {
        if (samples != nullptr) {
            samples += count - kRingSamples;
        }
        count = kRingSamples;
    }
    bool loud = false;
    if (samples != nullptr) {
        for (size_t i = 0; i < count && !loud; ++i) {
            loud = std::abs(static_cast<int>(samples[i])) > kSoundFloor;
        }
    }
    if (loud) {
        last_sound_ = now;
    }
    const size_t first = std::min(count, kRingSamples - write_pos_);
    if (samples != nullptr) {
        std::memcpy(ring_.data() + write_pos_, samples, first * sizeof(int16_t));
        std::memcpy(ring_.data(), samples + first, (count - first) * sizeof(int16_t));
    } else {
        std::fill_n(ring_.data() + write_pos_, first, int16_t{0});
        std::fill_n(ring_.data(), count - first, int16_t{0});
    }
    write_pos_ = (write_pos_ + count) % kRingSamples;
    last_push_ = now;
}

bool SampleRing::Latest(int16_t* dst, size_t count, Clock::time_point now) const {
    if (!open_ || count > kRingSamples) {
        return false;
    }
    if (now - last_push_ > std::chrono::milliseconds(kStaleMs)) {
        return false;
    }
    // The newest sample sits just before write_pos_; copy the `count` before it, oldest first.
    const size_t start = (write_pos_ + kRingSamples - count) % kRingSamples;
    const size_t first = std::min(count, kRingSamples - start);
    std::memcpy(dst, ring_.data() + start, first * sizeof(int16_t));
    std::memcpy(dst + first, ring_.data(), (count - first) * sizeof(int16_t));
    return true;
}

bool SampleRing::SoundComingIn(Clock::time_point now) const {
    return last_sound_.has_value() && now - *last_sound_ < std::chrono::milliseconds(kSoundHoldMs);
}

}  // namespace orbilux
