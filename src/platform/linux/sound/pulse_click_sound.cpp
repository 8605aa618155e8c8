// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/sound/pulse_click_sound.h"

#include <chrono>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "platform/linux/sound/pulse_loop.h"
#include "platform/linux/sound/pulse_source_listing.h"

namespace orbilux {

namespace {

// Plays a periodic click through a PulseAudio playback stream and tells a callback when each click
// should reach the sink's monitor. Start connects a context, OnContextState opens the stream once
// the server is ready, and the server's write requests then reach WriteLocked, which generates
// samples from a running position. Click times are milliseconds of the steady clock, the one
// PulseAudioInput stamps its newest sound with, so the two can be compared. The fields shared with
// the callbacks are used under the main-loop lock.
uint64_t SteadyMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// The sink that plays into `source`: "x.monitor" is the monitor of "x"; anything else, the
// default sink (empty).
std::string SinkOf(const std::string& source) {
    constexpr std::string_view kMonitor = ".monitor";
    // For example "speakers.monitor" has 16 characters, 8 of them the suffix, and gives
    // "speakers". A bare ".monitor" would leave no name and falls through to the default, as do
    // names starting with '@'.
    if (source.size() > kMonitor.size() && source.front() != '@' &&
        source.compare(source.size() - kMonitor.size(), kMonitor.size(), kMonitor) == 0) {
        return source.substr(0, source.size() - kMonitor.size());
    }
    return {};
}

}  // namespace

PulseClickSound::PulseClickSound(Log& log, std::string server_address)
    : log_(log), server_address_(std::move(server_address)) {}

PulseClickSound::~PulseClickSound() {
    Stop();
}

int16_t PulseClickSound::SampleAt(uint64_t n) {
    // The result depends on n alone, so a click cut by the end of one write continues smoothly in
    // the next.
    const uint64_t in_period = n % kPeriodSamples;
    if (in_period >= kClickSamples) {
        return 0;
    }
    // A tone burst that dies away, so it starts sharp and ends without a second click.
    const double t = static_cast<double>(in_period) / kRate;
    // Falls from 1 towards 0 and is squared below: halfway through the click it is 0.5, leaving a
    // quarter of the peak.
    const double fade = 1.0 - static_cast<double>(in_period) / kClickSamples;
    return static_cast<int16_t>(
        std::lround(kClickPeak * fade * fade * std::sin(2.0 * std::numbers::pi * kClickHz * t)));
}

bool PulseClickSound::Start(const std::string& source,
                            std::function<void(uint64_t at_ms)> on_click) {
    // A repeated call replaces the running click, with its sink and callback, instead of adding a
    // second one.
    Stop();
    loop_ = StartPulseLoop("orbilux-click");
    if (loop_ == nullptr) {
        return false;
    }
    pa_threaded_mainloop_lock(loop_);
    // Sink, callback and position are set before the connect, since the context's callbacks lead
    // to code that reads them.
    sink_ = SinkOf(source);
    on_click_ = std::move(on_click);
    position_ = 0;
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Orbilux timing check");
    bool ok = context_ != nullptr;
    if (ok) {
        pa_context_set_state_callback(context_, &PulseClickSound::OnContextState, this);
        ok = pa_context_connect(context_, PulseServerOrNull(server_address_),
                                PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
    }
    pa_threaded_mainloop_unlock(loop_);
    if (!ok) {
        log_.Warn("timing check: no sound server for the click");
        // Clears up a half-made context and the loop. Stop takes the main-loop lock itself, so it
        // is called after the unlock.
        Stop();
    }
    // True means the connection attempt has begun. A server that fails later is only logged by
    // OnContextState.
    return ok;
}

void PulseClickSound::Stop() {
    if (loop_ == nullptr) {
        return;
    }
    // on_click runs on the loop's own thread, so it must not call Start or Stop: a threaded main
    // loop cannot be stopped from its own thread.
    pa_threaded_mainloop_lock(loop_);
    if (stream_ != nullptr) {
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    if (context_ != nullptr) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    // Cleared under the lock, so the callback is not called again once Stop has returned.
    on_click_ = nullptr;
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
}

void PulseClickSound::OnContextState(pa_context* context, void* self) {
    auto* me = static_cast<PulseClickSound*>(self);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY) {
        me->OpenStreamLocked();
    } else if (state == PA_CONTEXT_FAILED) {
        me->log_.Warn(std::string("timing check: the click has no sound server (") +
                      pa_strerror(pa_context_errno(context)) + ")");
    }
}

void PulseClickSound::OpenStreamLocked() {
    const pa_sample_spec spec{PA_SAMPLE_S16NE, kRate, 1};
    stream_ = pa_stream_new(context_, "Orbilux timing check", &spec, nullptr);
    if (stream_ == nullptr) {
        return;
    }
    pa_stream_set_write_callback(stream_, &PulseClickSound::OnStreamWrite, this);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    // The division comes before the sample size, so the target is a whole number of samples in
    // bytes.
    attr.tlength = kRate * kTargetMs / 1000 * sizeof(int16_t);
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(-1);
    // The timing flags keep libpulse's latency estimate up to date by itself, so the write
    // callback can read it without waiting for a server reply.
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_playback(stream_, sink_.empty() ? nullptr : sink_.c_str(), &attr, flags,
                                   nullptr, nullptr) < 0) {
        log_.Warn("timing check: cannot play the click: " +
                  std::string(pa_strerror(pa_context_errno(context_))));
        pa_stream_unref(stream_);
        // With a null stream, Stop skips the disconnect.
        stream_ = nullptr;
    }
}

void PulseClickSound::OnStreamWrite(pa_stream* /*stream*/, size_t bytes, void* self) {
    static_cast<PulseClickSound*>(self)->WriteLocked(bytes);
}

void PulseClickSound::WriteLocked(size_t bytes) {
    const size_t count = bytes / sizeof(int16_t);
    if (count == 0 || stream_ == nullptr) {
        return;
    }
    // The next byte written reaches the device after `latency`; the monitor hears it the sink's
    // own latency earlier.
    std::optional<int64_t> to_monitor_us;
    pa_usec_t latency = 0;
    int negative = 0;
    const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
    // Until the first timing data arrives the time stays unset: clicks are played but not
    // reported.
    if (timing != nullptr && pa_stream_get_latency(stream_, &latency, &negative) == 0) {
        const int64_t l =
            negative != 0 ? -static_cast<int64_t>(latency) : static_cast<int64_t>(latency);
        // With a latency of 80000 us and a sink share of 30000 us, the monitor is 50000 us away. A
        // negative result becomes 0, so no click is placed before now.
        to_monitor_us = std::max<int64_t>(l - static_cast<int64_t>(timing->sink_usec), 0);
    }
    const uint64_t now_ms = SteadyMs();
    std::vector<int16_t> buf(count);
    std::vector<uint64_t> clicks;
    for (size_t i = 0; i < count; ++i) {
        const uint64_t n = position_ + i;
        buf[i] = SampleAt(n);
        if (n % kPeriodSamples == 0 && to_monitor_us) {
            // With now_ms at 1000, 50 ms to the monitor and a click 20 ms into this buffer, the
            // time is 1070. Multiplying by 1000 before dividing keeps the milliseconds that
            // whole-number division would lose.
            clicks.push_back(now_ms + static_cast<uint64_t>(*to_monitor_us / 1000) +
                             i * 1000 / kRate);
        }
    }
    // Position and reports follow a successful write only, so a failed one neither skips part of
    // the pattern nor announces a click that was not queued.
    if (pa_stream_write(stream_, buf.data(), count * sizeof(int16_t), nullptr, 0,
                        PA_SEEK_RELATIVE) < 0) {
        return;
    }
    position_ += count;
    if (on_click_) {
        for (const uint64_t at : clicks) {
            on_click_(at);
        }
    }
}

}  // namespace orbilux
