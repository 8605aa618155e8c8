// The Linux sound input: a libpulse record stream (PulseAudio or PipeWire) into a ring buffer.
//
// Threads: Start, Stop and the destructor are called from one owning thread (the user-interface
// thread at start-up and exit). libpulse runs the stream on its own threaded main loop; every
// `pa_*` member is touched only with the main-loop lock held (in its callbacks, or in Start/Stop
// through pa_threaded_mainloop_lock). LatestSamples and Connected may be called from any thread
// (the analysis worker); they take only `ring_mutex_`, which guards the ring buffer and the ready
// flag and is held for a copy at a time, so the worker never waits on the sound server. The
// arrival listener is called on the main loop's thread under `listener_mutex_`, which
// SetArrivalListener (any thread) takes to replace it.
#pragma once

#include <pulse/pulseaudio.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "seams/audio_input.h"

namespace orbilux {

class PulseAudioInput final : public AudioInput {
  public:
    static constexpr size_t kRingSamples = 8192;  // the last 371 ms; the FFT needs 4096
    // Samples per delivery from the server (22050 a second). One delivery per analysis cycle: the
    // cycle starts right after each one, so the newest sound is as fresh as with small
    // fragments, at a fifth of the wake-ups of 10 ms ones (see docs/performance.md).
    static constexpr uint32_t kFragmentSamples = 1102;  // 49.98 ms
    static constexpr int kRetryMs = 1000;               // wait before reconnecting after a failure
    // No samples for this long (milliseconds, five deliveries): the input counts as unreadable.
    static constexpr int kStaleMs = 250;

    // server_address: empty for libpulse's usual choice (PULSE_SERVER, then the session's
    // server), or for example "unix:/run/x/native".
    // fragment_samples: samples per delivery, 0 for kFragmentSamples (benchmarks try others).
    explicit PulseAudioInput(std::string server_address = {}, uint32_t fragment_samples = 0);
    ~PulseAudioInput() override;
    PulseAudioInput(const PulseAudioInput&) = delete;
    PulseAudioInput& operator=(const PulseAudioInput&) = delete;

    // Starts recording `source` in the background and returns at once: a source of the sound
    // server, empty for the default source (for example "@DEFAULT_MONITOR@" to hear what the
    // computer plays). With no server it keeps retrying every kRetryMs until one answers.
    // Idempotent (a second call keeps the first source), as is Stop.
    void Start(const std::string& source) override;
    void Stop();

    [[nodiscard]] bool LatestSamples(int16_t* dst, size_t count) override;
    void SetArrivalListener(std::function<void()> listener) override;
    // True while the record stream is running.
    bool Connected() const;

  private:
    static void OnContextState(pa_context* context, void* self);
    static void OnStreamState(pa_stream* stream, void* self);
    static void OnStreamRead(pa_stream* stream, size_t bytes, void* self);
    static void OnRetry(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv,
                        void* self);

    // All with the main-loop lock held.
    void ConnectLocked();
    void CreateStreamLocked();
    void DropConnectionLocked();
    void ScheduleRetryLocked();

    void SetReady(bool ready);
    void Push(const int16_t* samples, size_t count);  // samples == nullptr: a hole, zeros

    std::string source_name_;  // set by Start before the main loop runs
    const std::string server_address_;
    const uint32_t fragment_samples_;

    pa_threaded_mainloop* loop_ = nullptr;  // owner thread, in Start/Stop
    pa_context* context_ = nullptr;         // main-loop lock
    pa_stream* stream_ = nullptr;           // main-loop lock
    pa_time_event* retry_ = nullptr;        // main-loop lock
    bool stopping_ = false;                 // main-loop lock

    mutable std::mutex ring_mutex_;
    std::array<int16_t, kRingSamples> ring_{};           // ring_mutex_
    size_t write_pos_ = 0;                               // ring_mutex_; next sample to write
    bool ready_ = false;                                 // ring_mutex_; the stream is recording
    std::chrono::steady_clock::time_point last_push_{};  // ring_mutex_; newest samples arrived

    std::mutex listener_mutex_;       // held while the listener is called or replaced
    std::function<void()> listener_;  // listener_mutex_
};

}  // namespace orbilux
