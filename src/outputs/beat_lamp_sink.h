// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard's lock lamps as a light sink: they follow the three tone beats while the
// KeyboardToggle is on. At exit the engine puts the saved lock states back itself (before the
// final all-off), so AllOff leaves the lamps alone.
//
// Blocking: setting a lamp is a round trip to the X server (a read, a toggle and a sync), which
// waits as long as the server does not answer (a grab by another client holds it up). So Show
// only latches the newest beats, and only when they or the switch changed; the thread
// "orbilux-keys" drives the lamps from them and sleeps otherwise (no wake-up while the switch is
// off or the beats stay).
//
// Threads: Show on the worker under the engine mutex, which is where KeyboardToggle and the lamps'
// generation are read; the drive on the sink's thread, which BeatLamps' own lock and
// generation keep from undoing a restore (see beat_lamps.h). AllOff ends the thread on the
// user-interface thread. The sender's mutex guards `latch_`; `driving_` belongs to the sink's
// thread, `shown_` and `any_shown_` to the worker.
#pragma once

#include <array>
#include <cstdint>

#include "model/control_board.h"
#include "outputs/beat_lamps.h"
#include "outputs/latest_only_sender.h"
#include "outputs/light_sink.h"

namespace orbilux {

class BeatLampSink final : public LightSink {
  public:
    // `unavailable`: why the lock keys cannot be used, empty when they can (the status only);
    // otherwise the lamps' own status at their last save tells.
    BeatLampSink(BeatLamps& leds, const ControlBoard& board, std::string unavailable);

    std::string Name() const override { return "keyboard"; }
    void Show(const LightFrame& frame) override;
    // The lamps stay as the exit's restore left them; the thread ends.
    void AllOff() override { sender_.End(); }
    SinkStatus Status() const override;

    // Returns once the lamps follow the last frame latched (tests look at the locks after it).
    void WaitIdle() { sender_.WaitIdle(); }

  private:
    struct Lamps {
        bool enabled = false;
        std::array<int, kToneCount> flags{};  // 0/1: low, middle, high beat
        uint64_t generation = 0;              // BeatLamps::Generation when shown
        bool operator==(const Lamps&) const = default;
    };

    BeatLamps& leds_;
    const ControlBoard& board_;
    const std::string unavailable_;
    Lamps shown_;             // worker: the last latched
    bool any_shown_ = false;  // worker
    Lamps latch_;             // guarded by the sender's mutex
    Lamps driving_;           // the sink's thread: what it took
    LatestOnlySender sender_{"orbilux-keys", [this] { driving_ = latch_; },
                             [this] {
                                 leds_.DriveIfCurrent(driving_.generation, driving_.enabled,
                                                      driving_.flags[0], driving_.flags[1],
                                                      driving_.flags[2]);
                             }};  // last member: its thread starts once the rest is made
};

}  // namespace orbilux
