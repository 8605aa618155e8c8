// SPDX-License-Identifier: GPL-3.0-or-later
// The timing check's click through libpulse: a playback stream of its own into the monitored
// sink, silence with a 6 ms click at the start of every second, made in code. When each click
// reaches the sink's monitor comes from the stream's timing: what is queued before it, less
// the sink's own latency (the time from the sink to its device, which the monitor does not wait).
//
// Threads: Start, Stop and the destructor from one owning thread (the user-interface thread).
// libpulse runs its own threaded main loop (`orbilux-click`); every `pa_*` member, the sample
// position and `on_click_` are touched only with its lock held (in its callbacks, where
// `on_click_` is called, or in Start and Stop through pa_threaded_mainloop_lock).
#pragma once

#include <pulse/pulseaudio.h>

#include <cstdint>
#include <functional>
#include <string>

#include "log/log.h"
#include "seams/click_sound.h"

namespace orbilux {

class PulseClickSound final : public ClickSound {
  public:
    static constexpr uint32_t kRate = 22050;           // Hz, mono, signed 16-bit
    static constexpr uint32_t kClickSamples = 132;     // 6 ms at kRate
    static constexpr uint32_t kPeriodSamples = kRate;  // one click a second
    static constexpr int kClickPeak = 24000;           // of 32767, about -3 dBFS
    static constexpr int kClickHz = 2000;              // the click's tone
    static constexpr uint32_t kTargetMs = 60;          // what the stream keeps queued, ms

    // server_address: empty for libpulse's usual choice, or for example "unix:/run/x/native".
    explicit PulseClickSound(Log& log, std::string server_address = {});
    ~PulseClickSound() override;
    PulseClickSound(const PulseClickSound&) = delete;
    PulseClickSound& operator=(const PulseClickSound&) = delete;

    [[nodiscard]] bool Start(const std::string& source,
                             std::function<void(uint64_t at_ms)> on_click) override;
    void Stop() override;

    // Sample `n` of the sound (n counted from the stream's start): the click's shape, pure.
    static int16_t SampleAt(uint64_t n);

  private:
    static void OnContextState(pa_context* context, void* self);
    static void OnStreamWrite(pa_stream* stream, size_t bytes, void* self);

    void OpenStreamLocked();
    void WriteLocked(size_t bytes);

    Log& log_;
    const std::string server_address_;
    std::string sink_;                        // main-loop lock; empty: the default sink
    std::function<void(uint64_t)> on_click_;  // main-loop lock
    pa_threaded_mainloop* loop_ = nullptr;    // owner thread
    pa_context* context_ = nullptr;           // main-loop lock
    pa_stream* stream_ = nullptr;             // main-loop lock
    uint64_t position_ = 0;                   // main-loop lock; samples written
};

}  // namespace orbilux
