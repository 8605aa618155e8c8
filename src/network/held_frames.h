// SPDX-License-Identifier: GPL-3.0-or-later
// One stream's frames held back by a delay (lights in step with speakers that lag): each frame
// leaves at its own time plus the hold-back, in the order it came. Pure: time only from the
// frames and the caller.
//
// Threads: one owner at a time (NetworkOutputs, under its mutex).
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "network/channel_fader.h"

namespace orbilux {

// At most this many frames wait: 4.8 s of frames at 40 a second (the cycles' and the falls'
// between them), past the longest hold-back (2.5 s overall plus a Delay of 2 s). More: the
// oldest is dropped.
inline constexpr size_t kMaxHeldFrames = 192;
// A frame due longer ago than this, in ms, with a newer one due behind it, is skipped: after the
// hold-back shrinks the lights jump to where they belong instead of sending a burst of stale
// frames. Longer than any wake-up a loaded machine delays, so no frame of a steady hold-back is
// lost.
inline constexpr uint64_t kStaleHeldFrameMs = 100;

class HeldFrames {
  public:
    explicit HeldFrames(uint64_t hold_back_ms = 0) : hold_back_ms_(hold_back_ms) {}
    uint64_t HoldBack() const { return hold_back_ms_; }
    // Frames already waiting leave by the new hold-back, still in order.
    void SetHoldBack(uint64_t ms) { hold_back_ms_ = ms; }
    size_t Size() const { return frames_.size(); }
    // Waits until `shown.time_ms` plus the hold-back. A frame older than the newest held one
    // (the frame clock never goes back) is dropped.
    void Push(ShownChannels shown);
    // When the oldest frame is due (frame clock); none when nothing waits.
    std::optional<uint64_t> DueAt() const;
    // The frames due at `now_ms`, oldest first, taken off; of those due more than
    // kStaleHeldFrameMs ago only the newest (counted in Dropped).
    std::vector<ShownChannels> TakeDue(uint64_t now_ms);
    // The last frame taken off, to repeat between frames; none before the first.
    const std::optional<ShownChannels>& LastTaken() const { return last_taken_; }
    size_t Dropped() const { return dropped_; }

  private:
    uint64_t hold_back_ms_;
    std::deque<ShownChannels> frames_;
    std::optional<ShownChannels> last_taken_;
    size_t dropped_ = 0;
};

}  // namespace orbilux
