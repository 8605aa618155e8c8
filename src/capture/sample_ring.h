// SPDX-License-Identifier: GPL-3.0-or-later
// The capture's newest samples: a ring of the last kRingSamples, whether it is open (a stream is
// recording into it), whether it is stale (nothing delivered for kStaleMs) and whether sound
// has come in lately. Pure: the caller gives the time and does the locking.
//
// Threads: none of its own; the owner guards it with one mutex (PulseAudioInput::mutex_).
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace orbilux {

class SampleRing {
  public:
    using Clock = std::chrono::steady_clock;

    static constexpr size_t kRingSamples = 8192;  // the last 371 ms at 22050 Hz; the FFT needs 4096
    // No samples for longer than this (milliseconds, five deliveries): the ring is unreadable.
    static constexpr int kStaleMs = 250;
    // A sample magnitude above this (of 32767, about -54 dBFS) counts as sound coming in.
    static constexpr int kSoundFloor = 64;
    // How long one loud sample counts as sound coming in, in milliseconds.
    static constexpr int kSoundHoldMs = 500;

    // A new stream starts from silence, not from what an earlier one left behind: opening a
    // closed ring empties it (zeros) and counts as a delivery at `now`. Opening an open ring
    // changes nothing.
    void Open(Clock::time_point now);
    void Close() { open_ = false; }
    bool IsOpen() const { return open_; }

    // `samples == nullptr`: a hole (lost sound), written as zeros. Of more than kRingSamples
    // only the last kRingSamples stay.
    void Push(const int16_t* samples, size_t count, Clock::time_point now);

    // The newest `count` samples, oldest first. False (dst untouched) when the ring is closed,
    // when nothing arrived for more than kStaleMs (a suspended or stalled source has nothing
    // new to say) or when more than kRingSamples are asked for.
    [[nodiscard]] bool Latest(int16_t* dst, size_t count, Clock::time_point now) const;

    // A sample above kSoundFloor arrived less than kSoundHoldMs ago.
    bool SoundComingIn(Clock::time_point now) const;

  private:
    std::array<int16_t, kRingSamples> ring_{};
    size_t write_pos_ = 0;  // next sample to write
    bool open_ = false;
    Clock::time_point last_push_{};                // newest samples arrived
    std::optional<Clock::time_point> last_sound_;  // the newest loud sample arrived
};

}  // namespace orbilux
