#include "platform/linux/pulse_audio_input.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace orbilux {

PulseAudioInput::PulseAudioInput(std::string server_address, uint32_t fragment_samples)
    : server_address_(std::move(server_address)),
      fragment_samples_(fragment_samples != 0 ? fragment_samples : kFragmentSamples) {}

PulseAudioInput::~PulseAudioInput() {
    Stop();
}

void PulseAudioInput::Start(const std::string& source) {
    if (loop_ != nullptr) {
        return;
    }
    source_name_ = source;
    loop_ = pa_threaded_mainloop_new();
    if (loop_ == nullptr) {
        return;  // out of memory: the input stays silent
    }
    pa_threaded_mainloop_set_name(loop_, "orbilux-pulse");
    if (pa_threaded_mainloop_start(loop_) < 0) {
        pa_threaded_mainloop_free(loop_);
        loop_ = nullptr;
        return;
    }
    pa_threaded_mainloop_lock(loop_);
    stopping_ = false;
    ConnectLocked();
    pa_threaded_mainloop_unlock(loop_);
}

void PulseAudioInput::Stop() {
    if (loop_ == nullptr) {
        return;
    }
    pa_threaded_mainloop_lock(loop_);
    stopping_ = true;
    if (retry_ != nullptr) {
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
        api->time_free(retry_);
        retry_ = nullptr;
    }
    DropConnectionLocked();
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
    SetReady(false);
}

bool PulseAudioInput::LatestSamples(int16_t* dst, size_t count) {
    std::lock_guard lock(ring_mutex_);
    if (!ready_ || count > kRingSamples) {
        return false;
    }
    // A stream that stopped delivering (a suspended or stalled source) has nothing new to say.
    if (std::chrono::steady_clock::now() - last_push_ > std::chrono::milliseconds(kStaleMs)) {
        return false;
    }
    // The newest sample sits just before write_pos_; copy the `count` before it, oldest first.
    const size_t start = (write_pos_ + kRingSamples - count) % kRingSamples;
    const size_t first = std::min(count, kRingSamples - start);
    std::memcpy(dst, ring_.data() + start, first * sizeof(int16_t));
    std::memcpy(dst + first, ring_.data(), (count - first) * sizeof(int16_t));
    return true;
}

void PulseAudioInput::SetArrivalListener(std::function<void()> listener) {
    std::lock_guard lock(listener_mutex_);
    listener_ = std::move(listener);
}

bool PulseAudioInput::Connected() const {
    std::lock_guard lock(ring_mutex_);
    return ready_;
}

void PulseAudioInput::SetReady(bool ready) {
    std::lock_guard lock(ring_mutex_);
    if (ready && !ready_) {
        // A new stream starts from silence, not from what an earlier connection left behind.
        ring_.fill(0);
        write_pos_ = 0;
        last_push_ = std::chrono::steady_clock::now();
    }
    ready_ = ready;
}

void PulseAudioInput::Push(const int16_t* samples, size_t count) {
    if (count > kRingSamples) {
        if (samples != nullptr) {
            samples += count - kRingSamples;
        }
        count = kRingSamples;
    }
    std::lock_guard lock(ring_mutex_);
    const size_t first = std::min(count, kRingSamples - write_pos_);
    if (samples != nullptr) {
        std::memcpy(ring_.data() + write_pos_, samples, first * sizeof(int16_t));
        std::memcpy(ring_.data(), samples + first, (count - first) * sizeof(int16_t));
    } else {
        std::fill_n(ring_.data() + write_pos_, first, int16_t{0});
        std::fill_n(ring_.data(), count - first, int16_t{0});
    }
    write_pos_ = (write_pos_ + count) % kRingSamples;
    last_push_ = std::chrono::steady_clock::now();
}

void PulseAudioInput::ConnectLocked() {
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
    context_ = pa_context_new(api, "Orbilux");
    if (context_ == nullptr) {
        ScheduleRetryLocked();
        return;
    }
    pa_context_set_state_callback(context_, &PulseAudioInput::OnContextState, this);
    // No autospawn: a missing server is waited for, never started by us.
    const char* server = server_address_.empty() ? nullptr : server_address_.c_str();
    if (pa_context_connect(context_, server, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        ScheduleRetryLocked();
    }
}

void PulseAudioInput::CreateStreamLocked() {
    // Signed 16-bit in the machine's order (little-endian on the PCs this runs on), mono.
    const pa_sample_spec spec{PA_SAMPLE_S16NE, static_cast<uint32_t>(kSampleRate), 1};
    stream_ = pa_stream_new(context_, "Orbilux capture", &spec, nullptr);
    if (stream_ == nullptr) {
        ScheduleRetryLocked();
        return;
    }
    pa_stream_set_state_callback(stream_, &PulseAudioInput::OnStreamState, this);
    pa_stream_set_read_callback(stream_, &PulseAudioInput::OnStreamRead, this);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(-1);
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = fragment_samples_ * sizeof(int16_t);
    const char* device = source_name_.empty() ? nullptr : source_name_.c_str();
    if (pa_stream_connect_record(stream_, device, &attr, PA_STREAM_ADJUST_LATENCY) < 0) {
        ScheduleRetryLocked();
    }
}

void PulseAudioInput::DropConnectionLocked() {
    if (stream_ != nullptr) {
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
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
}

void PulseAudioInput::ScheduleRetryLocked() {
    SetReady(false);
    if (stopping_ || retry_ != nullptr) {
        return;
    }
    // The old context and stream are dropped when the timer fires, outside their own callbacks.
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
    timeval when{};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, static_cast<pa_usec_t>(kRetryMs) * PA_USEC_PER_MSEC);
    retry_ = api->time_new(api, &when, &PulseAudioInput::OnRetry, this);
}

void PulseAudioInput::OnRetry(pa_mainloop_api* api, pa_time_event* event, const struct timeval*,
                              void* self) {
    auto* in = static_cast<PulseAudioInput*>(self);
    api->time_free(event);
    in->retry_ = nullptr;
    if (in->stopping_) {
        return;
    }
    in->DropConnectionLocked();
    in->ConnectLocked();
}

void PulseAudioInput::OnContextState(pa_context* context, void* self) {
    auto* in = static_cast<PulseAudioInput*>(self);
    switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            in->CreateStreamLocked();
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            in->ScheduleRetryLocked();
            break;
        default:
            break;
    }
}

void PulseAudioInput::OnStreamState(pa_stream* stream, void* self) {
    auto* in = static_cast<PulseAudioInput*>(self);
    switch (pa_stream_get_state(stream)) {
        case PA_STREAM_READY:
            in->SetReady(true);
            break;
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED:
            // For example a named source that does not exist (yet): try the whole way again.
            in->ScheduleRetryLocked();
            break;
        default:
            break;
    }
}

void PulseAudioInput::OnStreamRead(pa_stream* stream, size_t, void* self) {
    auto* in = static_cast<PulseAudioInput*>(self);
    while (pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) {
            return;
        }
        // A hole (data == nullptr) is lost sound: it is recorded as silence.
        in->Push(static_cast<const int16_t*>(data), bytes / sizeof(int16_t));
        pa_stream_drop(stream);
    }
    std::lock_guard lock(in->listener_mutex_);
    if (in->listener_) {
        in->listener_();
    }
}

}  // namespace orbilux
