// SPDX-License-Identifier: GPL-3.0-or-later
// How late the speakers play what the program hears, from the sound server (PulseAudio or
// PipeWire's pulse layer): the latency of the sink behind the monitored source, as pa_sink_info
// reports it (the device's own delay is in it where the server knows one: a Bluetooth sink's,
// a port's latency offset). A connection of its own, apart from the capture, so that asking
// never delays a delivery of sound.
//
// Follows the default sink switching and the source changing (a server subscription: server,
// sink and source events), and the latency moving (the sink asked again about once a second
// while it gives a figure, and kNoFigureAsks times after each event while it gives none; the
// server sends no event when only its latency moves). The report is the median of the last
// kReadings answers, so a timer-driven sink's filling and emptying does not shake it.
//
// Threads: Follow and the destructor from the owning thread (the user-interface thread);
// Latest from any. libpulse runs its own threaded main loop (`orbilux-latency`); every `pa_*`
// member is touched only with its lock held (in callbacks, or through pa_threaded_mainloop_lock).
// `mutex_` guards the report and the followed name, taken after the main-loop lock, never before
// it. The change listener runs on the main-loop thread with its lock held: it must be quick and
// must not call Follow.
#pragma once

#include <pulse/pulseaudio.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <random>
#include <string>

#include "log/log.h"
#include "seams/speaker_latency.h"

namespace orbilux {

class PulseSpeakerLatency final : public SpeakerLatency {
  public:
    // The sink's latency asked again after kPollMs plus a random 0..kPollSpreadMs, milliseconds:
    // a timer-driven sink fills and empties on a period of its own (a tunnel sink's figure runs
    // 75..125 ms in a sawtooth), which asking on a fixed period of one second can meet at the
    // same point each time, and the median would keep that point's figure.
    static constexpr int kPollMs = 1000;
    static constexpr int kPollSpreadMs = 500;
    static constexpr int kRetryMs = 2000;   // reconnect after a lost server, milliseconds
    static constexpr size_t kReadings = 5;  // answers the median is taken of
    // A sink that gives no figure is asked this many times more, about once a second, after each
    // event and start (1..): a sink says 0 for a moment as a stream starts on it or it resumes.
    static constexpr int kNoFigureAsks = 5;

    // server_address: empty for libpulse's usual choice, or for example "unix:/run/x/native".
    explicit PulseSpeakerLatency(Log& log, std::string server_address = {});
    ~PulseSpeakerLatency() override;
    PulseSpeakerLatency(const PulseSpeakerLatency&) = delete;
    PulseSpeakerLatency& operator=(const PulseSpeakerLatency&) = delete;

    void Follow(const std::string& source) override;
    SpeakerLatencyReport Latest() const override;
    void SetChangeListener(std::function<void()> listener) override;

  private:
    static void OnContextState(pa_context* context, void* self);
    static void OnSubscription(pa_context* context, pa_subscription_event_type_t type,
                               uint32_t index, void* self);
    static void OnServerInfo(pa_context* context, const pa_server_info* info, void* self);
    static void OnSourceInfo(pa_context* context, const pa_source_info* info, int eol, void* self);
    static void OnSinkInfo(pa_context* context, const pa_sink_info* info, int eol, void* self);
    static void OnTimer(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv,
                        void* self);

    // With the main-loop lock held.
    void ConnectLocked();
    void DropConnectionLocked();
    void AskLocked();  // the server's defaults, then the source, then its sink
    void ArmTimerLocked(int ms);
    void PublishLocked(SpeakerLatencyReport report);
    void AddReadingLocked(int64_t latency_us);

    Log& log_;
    const std::string server_address_;
    std::function<void()> listener_;  // set before Follow

    pa_threaded_mainloop* loop_ = nullptr;       // owner thread
    pa_context* context_ = nullptr;              // main-loop lock
    pa_time_event* timer_ = nullptr;             // main-loop lock; the poll or the reconnect
    bool reconnect_due_ = false;                 // main-loop lock; the timer reconnects
    std::string default_sink_;                   // main-loop lock
    std::string default_source_;                 // main-loop lock
    uint32_t sink_index_ = PA_INVALID_INDEX;     // main-loop lock; the sink followed
    std::array<int64_t, kReadings> readings_{};  // main-loop lock; microseconds
    size_t reading_count_ = 0;                   // main-loop lock
    size_t next_reading_ = 0;                    // main-loop lock
    bool said_no_server_ = false;                // main-loop lock
    int no_figure_asks_left_ = kNoFigureAsks;    // main-loop lock
    std::minstd_rand poll_spread_{std::random_device{}()};  // main-loop lock

    mutable std::mutex mutex_;
    std::string source_;           // mutex_ (changed with the main-loop lock too)
    SpeakerLatencyReport report_;  // mutex_
};

}  // namespace orbilux
