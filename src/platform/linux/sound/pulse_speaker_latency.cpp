// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/sound/pulse_speaker_latency.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/linux/sound/pulse_loop.h"
#include "platform/linux/sound/pulse_source_listing.h"

namespace orbilux {

namespace {

// Turns a source name into the latency of the sink behind it by a chain of asynchronous requests
// on libpulse's thread: the server's defaults, then the source (skipped for the default monitor),
// then the sink, whose answer is published and may arm the timer for another reading. A server
// event or a new name starts the chain again, while the timer's poll asks the sink alone. The same
// timer also rebuilds a lost connection, with `reconnect_due_` telling the two uses apart. Only
// the published report is read from other threads, under `mutex_`.
bool IsBluetooth(const pa_sink_info& info) {
    const char* bus = pa_proplist_gets(info.proplist, PA_PROP_DEVICE_BUS);
    if (bus != nullptr && std::strcmp(bus, "bluetooth") == 0) {
        return true;
    }
    const char* api = pa_proplist_gets(info.proplist, "device.api");
    return (api != nullptr && std::strcmp(api, "bluez5") == 0) ||
           (info.name != nullptr && std::strncmp(info.name, "bluez_", 6) == 0);
}

}  // namespace

PulseSpeakerLatency::PulseSpeakerLatency(Log& log, std::string server_address)
    : log_(log), server_address_(std::move(server_address)) {}

PulseSpeakerLatency::~PulseSpeakerLatency() {
    if (loop_ == nullptr) {
        return;
    }
    // The connection is taken down under the lock while the loop still runs. The lock must be
    // released before the stop, which waits for the loop's thread: that thread needs the lock to
    // finish, so holding it here would deadlock.
    pa_threaded_mainloop_lock(loop_);
    DropConnectionLocked();
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
}

void PulseSpeakerLatency::SetChangeListener(std::function<void()> listener) {
    listener_ = std::move(listener);
}

SpeakerLatencyReport PulseSpeakerLatency::Latest() const {
    std::lock_guard lock(mutex_);
    return report_;
}

// The first call starts the loop and connects; later ones change the name and ask again. If the
// loop cannot start, `loop_` stays null and the next call tries once more. A name given before the
// context is ready is not lost: AskLocked does nothing then, and the READY state asks with
// whatever name is stored.
void PulseSpeakerLatency::Follow(const std::string& source) {
    if (loop_ == nullptr) {
        {
            std::lock_guard lock(mutex_);
            source_ = source;
        }
        loop_ = StartPulseLoop("orbilux-latency");
        if (loop_ == nullptr) {
            log_.Warn("lights in step: cannot start the sound client's main loop");
            return;
        }
        pa_threaded_mainloop_lock(loop_);
        ConnectLocked();
        pa_threaded_mainloop_unlock(loop_);
        return;
    }
    pa_threaded_mainloop_lock(loop_);
    {
        std::lock_guard lock(mutex_);
        source_ = source;
    }
    AskLocked();
    pa_threaded_mainloop_unlock(loop_);
}

// A failure at once, here or in the connect call, leaves the retry to the timer. `context_` may
// then be null or a failed context, and DropConnectionLocked handles both before the next attempt.
void PulseSpeakerLatency::ConnectLocked() {
    reconnect_due_ = false;
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Orbilux latency");
    if (context_ == nullptr) {
        reconnect_due_ = true;
        ArmTimerLocked(kRetryMs);
        return;
    }
    pa_context_set_state_callback(context_, &PulseSpeakerLatency::OnContextState, this);
    pa_context_set_subscribe_callback(context_, &PulseSpeakerLatency::OnSubscription, this);
    if (pa_context_connect(context_, PulseServerOrNull(server_address_), PA_CONTEXT_NOAUTOSPAWN,
                           nullptr) < 0) {
        reconnect_due_ = true;
        ArmTimerLocked(kRetryMs);
    }
}

// Also called from OnTimer, so it can free the very event whose callback is running; `timer_` is
// set to null so that the next ArmTimerLocked makes a new one.
void PulseSpeakerLatency::DropConnectionLocked() {
    if (timer_ != nullptr) {
        pa_threaded_mainloop_get_api(loop_)->time_free(timer_);
        timer_ = nullptr;
    }
    if (context_ != nullptr) {
        // Without this the disconnect would call OnContextState with TERMINATED, which publishes
        // an empty report and arms a new timer, even during destruction.
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_set_subscribe_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
}

// There is one timer, so arming it again replaces the pending time and does not add a second one.
// If a poll is due in 400 ms when the connection fails, the timer moves to 2000 ms from now and
// reconnects instead.
void PulseSpeakerLatency::ArmTimerLocked(int ms) {
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
    timeval when{};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, static_cast<pa_usec_t>(ms) * PA_USEC_PER_MSEC);
    if (timer_ == nullptr) {
        timer_ = api->time_new(api, &when, &PulseSpeakerLatency::OnTimer, this);
    } else {
        api->time_restart(timer_, &when);
    }
}

void PulseSpeakerLatency::OnTimer(pa_mainloop_api* /*api*/, pa_time_event* /*event*/,
                                  const struct timeval* /*tv*/, void* self) {
    auto* me = static_cast<PulseSpeakerLatency*>(self);
    if (me->reconnect_due_) {
        me->DropConnectionLocked();
        me->ConnectLocked();
        return;
    }
    if (me->context_ != nullptr && me->sink_index_ != PA_INVALID_INDEX) {
        pa_operation* op = pa_context_get_sink_info_by_index(me->context_, me->sink_index_,
                                                             &PulseSpeakerLatency::OnSinkInfo, me);
        if (op != nullptr) {
            pa_operation_unref(op);
        }
    }
    // The poll runs only while a sink is followed: asked again from its answer.
}

void PulseSpeakerLatency::OnContextState(pa_context* context, void* self) {
    auto* me = static_cast<PulseSpeakerLatency*>(self);
    switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY: {
            // The flag keeps an outage to one log line, though the connection is retried about
            // every two seconds, and lets the return be told once.
            if (me->said_no_server_) {
                me->log_.Info("lights in step: the sound server answers again");
                me->said_no_server_ = false;
            }
            const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER |
                                                                  PA_SUBSCRIPTION_MASK_SINK |
                                                                  PA_SUBSCRIPTION_MASK_SOURCE);
            // A subscription belongs to its context, so it is made again on each new connection.
            pa_operation* op = pa_context_subscribe(context, mask, nullptr, nullptr);
            if (op != nullptr) {
                pa_operation_unref(op);
            }
            me->AskLocked();
            break;
        }
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            if (!me->said_no_server_) {
                me->log_.Info(std::string("lights in step: no sound server (") +
                              pa_strerror(pa_context_errno(context)) + "); no speaker latency");
                me->said_no_server_ = true;
            }
            // Forgetting the sink makes the next answer start with no old readings, even if a
            // restarted server gives its sink the same index.
            me->sink_index_ = PA_INVALID_INDEX;
            me->PublishLocked(SpeakerLatencyReport{});
            // Dropped from the timer, outside the context's own callback.
            me->reconnect_due_ = true;
            me->ArmTimerLocked(kRetryMs);
            break;
        default:
            break;
    }
}

void PulseSpeakerLatency::OnSubscription(pa_context* /*context*/, pa_subscription_event_type_t type,
                                         uint32_t index, void* self) {
    auto* me = static_cast<PulseSpeakerLatency*>(self);
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    // A change of the followed sink is read at once; any server or source event may move the
    // default or the source's sink, so everything is asked again.
    if (facility == PA_SUBSCRIPTION_EVENT_SINK && index != me->sink_index_ &&
        (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) != PA_SUBSCRIPTION_EVENT_NEW) {
        return;
    }
    me->AskLocked();
}

// Refills the count of repeats for a sink without a figure, but keeps the readings: an event that
// leads back to the same sink does not reset its median. Chains may overlap, since their answers
// all arm the same timer.
void PulseSpeakerLatency::AskLocked() {
    if (context_ == nullptr || pa_context_get_state(context_) != PA_CONTEXT_READY) {
        return;
    }
    no_figure_asks_left_ = kNoFigureAsks;
    pa_operation* op =
        pa_context_get_server_info(context_, &PulseSpeakerLatency::OnServerInfo, this);
    if (op != nullptr) {
        pa_operation_unref(op);
    }
}

void PulseSpeakerLatency::OnServerInfo(pa_context* context, const pa_server_info* info,
                                       void* self) {
    auto* me = static_cast<PulseSpeakerLatency*>(self);
    if (info == nullptr) {
        return;
    }
    me->default_sink_ = info->default_sink_name != nullptr ? info->default_sink_name : "";
    me->default_source_ = info->default_source_name != nullptr ? info->default_source_name : "";
    // Copied so that `mutex_` is not held across the libpulse calls, and so that the default can
    // be put in place without changing the followed name.
    std::string source;
    {
        std::lock_guard lock(me->mutex_);
        source = me->source_;
    }
    pa_operation* op = nullptr;
    // These names mean the default sink's monitor, so the sink is asked for directly and the
    // source step is skipped.
    if (source == "@DEFAULT_MONITOR@" || source == "@DEFAULT_SINK@.monitor") {
        op = pa_context_get_sink_info_by_name(context, me->default_sink_.c_str(),
                                              &PulseSpeakerLatency::OnSinkInfo, me);
    } else {
        if (source.empty() || source == "@DEFAULT_SOURCE@") {
            source = me->default_source_;
        }
        op = pa_context_get_source_info_by_name(context, source.c_str(),
                                                &PulseSpeakerLatency::OnSourceInfo, me);
    }
    if (op != nullptr) {
        pa_operation_unref(op);
    }
}

void PulseSpeakerLatency::OnSourceInfo(pa_context* context, const pa_source_info* info, int eol,
                                       void* self) {
    auto* me = static_cast<PulseSpeakerLatency*>(self);
    if (eol < 0) {
        // No such source (not there yet, or unplugged): nothing to wait for until it is.
        me->sink_index_ = PA_INVALID_INDEX;
        SpeakerLatencyReport r;
        r.kind = SpeakerLatencyReport::Kind::NotSink;
        me->PublishLocked(r);
        return;
    }
    // The end mark that follows the one entry of a successful lookup; there is nothing more to do.
    if (info == nullptr) {
        return;
    }
    // The source is no sink's monitor, a microphone for example, so no speaker latency applies to
    // it. Its description is still reported.
    if (info->monitor_of_sink == PA_INVALID_INDEX) {
        me->sink_index_ = PA_INVALID_INDEX;
        SpeakerLatencyReport r;
        r.kind = SpeakerLatencyReport::Kind::NotSink;
        r.sink_description = info->description != nullptr ? info->description : "";
        me->PublishLocked(r);
        return;
    }
    pa_operation* op = pa_context_get_sink_info_by_index(context, info->monitor_of_sink,
                                                         &PulseSpeakerLatency::OnSinkInfo, me);
    if (op != nullptr) {
        pa_operation_unref(op);
    }
}

// A ring: with five slots the sixth reading overwrites the first, and the count stays at five.
// Slots are filled from 0, so the first `reading_count_` are always the valid ones.
void PulseSpeakerLatency::AddReadingLocked(int64_t latency_us) {
    readings_[next_reading_] = latency_us;
    next_reading_ = (next_reading_ + 1) % kReadings;
    reading_count_ = std::min(reading_count_ + 1, kReadings);
}

void PulseSpeakerLatency::OnSinkInfo(pa_context* /*context*/, const pa_sink_info* info, int eol,
                                     void* self) {
    auto* me = static_cast<PulseSpeakerLatency*>(self);
    if (eol < 0) {
        me->sink_index_ = PA_INVALID_INDEX;
        me->PublishLocked(SpeakerLatencyReport{.kind = SpeakerLatencyReport::Kind::NotSink,
                                               .latency_us = 0,
                                               .sink_description = {},
                                               .bluetooth = false});
        return;
    }
    if (info == nullptr) {
        return;
    }
    // Readings of another sink must not enter this one's median. Both counters go back to 0
    // together, which keeps the valid slots at the front.
    if (info->index != me->sink_index_) {
        me->sink_index_ = info->index;
        me->reading_count_ = 0;
        me->next_reading_ = 0;
    }
    SpeakerLatencyReport r;
    r.sink_description = info->description != nullptr ? info->description : "";
    r.bluetooth = IsBluetooth(*info);
    // The server's figure has the port's latency offset (a Bluetooth device's delay) in it.
    const auto latency = static_cast<int64_t>(info->latency);
    // A zero is no reading, and it does not erase earlier ones: a sink that has given figures
    // keeps reporting their median through a momentary 0.
    if (latency > 0) {
        me->AddReadingLocked(latency);
    }
    if (me->reading_count_ == 0) {
        r.kind = SpeakerLatencyReport::Kind::NoFigure;
    } else {
        // Works on a copy, because nth_element reorders its input and the ring relies on slot
        // order to overwrite the oldest reading.
        std::vector<int64_t> v(
            me->readings_.begin(),
            me->readings_.begin() + static_cast<std::ptrdiff_t>(me->reading_count_));
        const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
        // With an even count this takes the upper of the two middle values: 80, 120, 95 and 110 ms
        // give index 2, which is 110 ms.
        std::nth_element(v.begin(), mid, v.end());
        r.kind = SpeakerLatencyReport::Kind::Figure;
        r.latency_us = *mid;
    }
    // A sink that gives no figure is asked a few times more, then on its next event only (a
    // PipeWire null sink never gives one).
    bool poll = r.kind == SpeakerLatencyReport::Kind::Figure;
    // With five repeats allowed, the first answer and the next four without a figure each arm the
    // timer; the sixth finds 0 left and the polling stops until an event or Follow refills the
    // count.
    if (!poll && me->no_figure_asks_left_ > 0) {
        --me->no_figure_asks_left_;
        poll = true;
    }
    // With a reconnect pending, arming for a poll would replace its 2000 ms wait with a shorter
    // one.
    poll = poll && !me->reconnect_due_;
    me->PublishLocked(std::move(r));
    if (poll) {
        me->ArmTimerLocked(kPollMs +
                           std::uniform_int_distribution<int>(0, kPollSpreadMs)(me->poll_spread_));
    }
}

// An unchanged report is dropped, so the listener hears of changes only. `mutex_` is released
// before the listener runs, because a listener that calls Latest would otherwise lock it twice on
// one thread.
void PulseSpeakerLatency::PublishLocked(SpeakerLatencyReport report) {
    {
        std::lock_guard lock(mutex_);
        if (report == report_) {
            return;
        }
        report_ = std::move(report);
    }
    if (listener_) {
        listener_();
    }
}

}  // namespace orbilux
