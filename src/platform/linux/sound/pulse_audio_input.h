// SPDX-License-Identifier: GPL-3.0-or-later
// The Linux sound input: a libpulse record stream (PulseAudio or PipeWire) into a sample ring,
// the server's list of sources kept current through a subscription, and the user's choice of one.
//
// A concrete source name is recorded from that source only: while it is not there the input is
// silent, and it is recorded again as soon as a source of that name appears (the stream never
// moves to another source). An empty name, or a name such as "@DEFAULT_MONITOR@", follows the
// server's default.
//
// Threads: Start, Stop and the destructor are called from one owning thread (the user-interface
// thread at start-up and exit). libpulse runs on its own threaded main loop; every `pa_*` member
// and `link_`'s transitions are touched only with the main-loop lock held (in its callbacks, or in
// Start/Stop/Choose through pa_threaded_mainloop_lock). `mutex_` guards what other threads read:
// the sample ring (open while recording), the source list, the chosen name and the recorded device;
// it is held for a copy at a time and always taken after the main-loop lock, never before it, so
// the analysis worker (LatestSamples) never waits on the sound server. The change listener runs on
// the main-loop thread with the main-loop lock held, or on the thread that called Choose after
// Choose has released that lock (a Choose before Start only records the name and tells no one). The
// arrival listener is called on the main loop's thread under `arrival_mutex_`, which
// SetArrivalListener (any thread) takes to replace it.
#pragma once

#include <pulse/pulseaudio.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "capture/sample_ring.h"
#include "capture/sound_source_list.h"
#include "log/log.h"
#include "seams/audio_input.h"
#include "seams/sound_input_choice.h"

namespace orbilux {

class PulseAudioInput final : public AudioInput, public SoundInputChoice {
  public:
    static constexpr size_t kRingSamples = SampleRing::kRingSamples;
    // Samples per delivery from the server (22050 a second). One delivery per analysis cycle: the
    // cycle starts right after each one, so the newest sound is as fresh as with small
    // fragments, at a fifth of the wake-ups of 10 ms ones (see docs/performance.md).
    static constexpr uint32_t kFragmentSamples = 1102;  // 49.98 ms
    // Wait before reconnecting, or before opening the record stream again, after a failure.
    static constexpr int kRetryMs = 1000;

    // source_name: a source of the sound server, empty for the default source (for example
    // "@DEFAULT_MONITOR@" to hear what the computer plays). server_address: empty for libpulse's
    // usual choice (PULSE_SERVER, then the session's server), or for example "unix:/run/x/native".
    // fragment_samples: samples per delivery, 0 for kFragmentSamples (benchmarks try others).
    PulseAudioInput(Log& log, std::string source_name = {}, std::string server_address = {},
                    uint32_t fragment_samples = 0);
    ~PulseAudioInput() override;
    PulseAudioInput(const PulseAudioInput&) = delete;
    PulseAudioInput& operator=(const PulseAudioInput&) = delete;

    // Starts recording in the background and returns at once; with no server it keeps retrying
    // every kRetryMs until one answers. Idempotent, as is Stop.
    void Start();
    // AudioInput: the source chosen at start-up (setting.dat's AudioSource), then Start().
    void Start(const std::string& source) override;
    void Stop();
    void SetArrivalListener(std::function<void()> listener) override;

    [[nodiscard]] bool LatestSamples(int16_t* dst, size_t count) override;
    std::optional<uint64_t> NewestSoundMs() const override;
    // True while the record stream of the chosen source is running.
    bool Connected() const;

    // SoundInputChoice
    std::vector<SoundSource> Sources() const override;
    std::string Chosen() const override;
    void Choose(const std::string& name) override;
    bool CanChoose() const override { return true; }
    SoundInputState State() const override;
    std::string CurrentDescription() const override;
    void SetChangeListener(std::function<void()> listener) override;

    // The server's sources, asked once (for --list-sources); nothing when no server answers
    // within `timeout_ms`.
    static std::optional<std::vector<SoundSource>> ListSources(const std::string& server_address,
                                                               int timeout_ms);

  private:
    // Where the connection stands.
    enum class Link {
        Stopped,           // not started, or stopped
        Connecting,        // the context is on its way to the server
        Retrying,          // no server: a reconnect is due after kRetryMs
        WaitingForSource,  // connected, the chosen source is not there
        Opening,           // connected, the record stream is on its way
        Recording,         // the record stream runs
    };
    // What the log last said, so that each loss and return is one line.
    enum class Reported { Nothing, NoServer, NoSource, Recording };
    // What the one retry timer redoes when it fires; ordered: a reconnect covers a new stream.
    enum class Retry { None, Stream, Connection };

    static void OnContextState(pa_context* context, void* self);
    static void OnStreamState(pa_stream* stream, void* self);
    static void OnStreamRead(pa_stream* stream, size_t bytes, void* self);
    static void OnSubscription(pa_context* context, pa_subscription_event_type_t type,
                               uint32_t index, void* self);
    static void OnSourceListed(pa_context* context, const pa_source_info* info, int eol,
                               void* self);
    static void OnSourceChanged(pa_context* context, const pa_source_info* info, int eol,
                                void* self);
    static void OnRetry(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv,
                        void* self);

    // All with the main-loop lock held.
    void ConnectLocked();
    void OpenStreamIfWantedLocked();
    void DropStreamLocked();
    void DropConnectionLocked();
    void ScheduleRetryLocked(const char* why);
    void ScheduleStreamRetryLocked();
    void ArmRetryLocked(Retry what);
    void CancelRetryLocked();
    void SetLinkLocked(Link link);
    void ReportLocked(Reported what, const std::string& detail);
    bool UpsertSourceLocked(const pa_source_info& info);  // true when the chosen one appeared
    void Notify();

    void SetReady(bool ready);  // opens or closes the ring

    Log& log_;
    const std::string server_address_;
    const uint32_t fragment_samples_;
    std::function<void()> listener_;  // set before Start

    pa_threaded_mainloop* loop_ = nullptr;   // owner thread, in Start/Stop
    pa_context* context_ = nullptr;          // main-loop lock
    pa_stream* stream_ = nullptr;            // main-loop lock
    pa_time_event* retry_timer_ = nullptr;   // main-loop lock; armed while retry_ is not None
    Retry retry_ = Retry::None;              // main-loop lock
    bool stopping_ = false;                  // main-loop lock
    bool list_complete_ = false;             // main-loop lock; the first source list has arrived
    Reported reported_ = Reported::Nothing;  // main-loop lock

    mutable std::mutex mutex_;
    SampleRing ring_;                          // mutex_; open while the stream is recording
    Link link_ = Link::Stopped;                // mutex_ (changed with the main-loop lock too)
    std::string chosen_;                       // mutex_ (changed with the main-loop lock too)
    std::string device_;                       // mutex_; the source the stream records
    SoundSourceList sources_;                  // mutex_; in the server's order
    std::optional<uint64_t> newest_sound_ms_;  // mutex_; see NewestSoundMs

    std::mutex arrival_mutex_;  // held while the arrival listener is called or replaced
    std::function<void()> arrival_listener_;  // arrival_mutex_
};

}  // namespace orbilux
