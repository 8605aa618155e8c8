#include "platform/linux/pulse_audio_input.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace orbilux {

namespace {

std::string Quoted(const std::string& name) {
    return "\"" + name + "\"";
}

const char* ServerOrNull(const std::string& address) {
    return address.empty() ? nullptr : address.c_str();
}

}  // namespace

PulseAudioInput::PulseAudioInput(Log& log, std::string source_name, std::string server_address,
                                 uint32_t fragment_samples)
    : log_(log),
      server_address_(std::move(server_address)),
      fragment_samples_(fragment_samples != 0 ? fragment_samples : kFragmentSamples),
      chosen_(std::move(source_name)) {}

void PulseAudioInput::Start(const std::string& source) {
    if (loop_ != nullptr) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        chosen_ = source;
    }
    Start();
}

void PulseAudioInput::SetArrivalListener(std::function<void()> listener) {
    std::lock_guard lock(arrival_mutex_);
    arrival_listener_ = std::move(listener);
}

PulseAudioInput::~PulseAudioInput() {
    Stop();
}

void PulseAudioInput::SetChangeListener(std::function<void()> listener) {
    listener_ = std::move(listener);
}

void PulseAudioInput::Start() {
    if (loop_ != nullptr) {
        return;
    }
    loop_ = pa_threaded_mainloop_new();
    if (loop_ == nullptr) {
        log_.Warn("sound: cannot make the sound client's main loop; no sound input");
        return;
    }
    pa_threaded_mainloop_set_name(loop_, "orbilux-pulse");
    if (pa_threaded_mainloop_start(loop_) < 0) {
        log_.Warn("sound: cannot start the sound client's thread; no sound input");
        pa_threaded_mainloop_free(loop_);
        loop_ = nullptr;
        return;
    }
    pa_threaded_mainloop_lock(loop_);
    stopping_ = false;
    reported_ = Reported::Nothing;
    ConnectLocked();
    pa_threaded_mainloop_unlock(loop_);
}

void PulseAudioInput::Stop() {
    if (loop_ == nullptr) {
        return;
    }
    pa_threaded_mainloop_lock(loop_);
    stopping_ = true;
    DropConnectionLocked();
    SetLinkLocked(Link::Stopped);
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
    SetReady(false);
}

bool PulseAudioInput::LatestSamples(int16_t* dst, size_t count) {
    std::lock_guard lock(mutex_);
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

bool PulseAudioInput::Connected() const {
    std::lock_guard lock(mutex_);
    return ready_;
}

std::vector<SoundSource> PulseAudioInput::Sources() const {
    std::lock_guard lock(mutex_);
    std::vector<SoundSource> out;
    out.reserve(sources_.size());
    for (const ListedSource& s : sources_) {
        out.push_back(s.source);
    }
    return out;
}

std::string PulseAudioInput::Chosen() const {
    std::lock_guard lock(mutex_);
    return chosen_;
}

SoundInputState PulseAudioInput::State() const {
    std::lock_guard lock(mutex_);
    switch (link_) {
        case Link::Stopped:
        case Link::Connecting:
        case Link::Retrying:
            return SoundInputState::NoServer;
        case Link::WaitingForSource:
            return SoundInputState::NoSource;
        case Link::Opening:
            return SoundInputState::Silent;
        case Link::Recording:
            break;
    }
    const auto since = std::chrono::steady_clock::now() - last_sound_;
    return since < std::chrono::milliseconds(kSoundHoldMs) ? SoundInputState::Sound
                                                           : SoundInputState::Silent;
}

std::string PulseAudioInput::CurrentDescription() const {
    std::lock_guard lock(mutex_);
    const std::string& wanted = ready_ && !device_.empty() ? device_ : chosen_;
    for (const ListedSource& s : sources_) {
        if (s.source.name == wanted) {
            return s.source.description;
        }
    }
    return wanted;
}

void PulseAudioInput::Choose(const std::string& name) {
    if (loop_ == nullptr) {
        std::lock_guard lock(mutex_);
        chosen_ = name;
        return;
    }
    pa_threaded_mainloop_lock(loop_);
    {
        std::lock_guard lock(mutex_);
        chosen_ = name;
    }
    log_.Info("sound: switching to " +
              (name.empty() ? std::string("the default source") : Quoted(name)));
    DropStreamLocked();
    SetReady(false);
    if (context_ != nullptr && pa_context_get_state(context_) == PA_CONTEXT_READY) {
        OpenStreamIfWantedLocked();
    }
    pa_threaded_mainloop_unlock(loop_);
    Notify();
}

void PulseAudioInput::Notify() {
    if (listener_) {
        listener_();
    }
}

bool PulseAudioInput::FollowsDefault() const {
    return chosen_.empty() ||
           (chosen_.size() > 2 && chosen_.front() == '@' && chosen_.back() == '@');
}

bool PulseAudioInput::ChosenListed() const {
    return std::any_of(sources_.begin(), sources_.end(),
                       [&](const ListedSource& s) { return s.source.name == chosen_; });
}

void PulseAudioInput::SetLinkLocked(Link link) {
    std::lock_guard lock(mutex_);
    link_ = link;
}

void PulseAudioInput::ReportLocked(Reported what, const std::string& detail) {
    if (what == reported_) {
        return;
    }
    const Reported before = reported_;
    reported_ = what;
    switch (what) {
        case Reported::Nothing:
            break;
        case Reported::NoServer:
            log_.Warn(before == Reported::Nothing
                          ? "sound: no sound server (" + detail + "); waiting for one"
                          : "sound: the sound server is lost (" + detail + "); waiting for it");
            break;
        case Reported::NoSource:
            log_.Warn(before == Reported::Recording
                          ? "sound: source " + detail + " went away; silent until it returns"
                          : "sound: source " + detail + " is not there; silent until it appears");
            break;
        case Reported::Recording:
            log_.Info(before == Reported::NoServer
                          ? "sound: the sound server is back; recording from " + detail
                      : before == Reported::NoSource
                          ? "sound: source " + detail + " is there; recording from it"
                          : "sound: recording from " + detail);
            break;
    }
}

void PulseAudioInput::SetReady(bool ready) {
    std::lock_guard lock(mutex_);
    if (ready && !ready_) {
        // A new stream starts from silence, not from what an earlier stream left behind.
        ring_.fill(0);
        write_pos_ = 0;
        last_push_ = std::chrono::steady_clock::now();
    }
    if (!ready) {
        device_.clear();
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
    bool loud = false;
    if (samples != nullptr) {
        for (size_t i = 0; i < count && !loud; ++i) {
            loud = std::abs(static_cast<int>(samples[i])) > kSoundFloor;
        }
    }
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    if (loud) {
        last_sound_ = now;
    }
    const size_t first = std::min(count, kRingSamples - write_pos_);
    if (samples != nullptr) {
        std::memcpy(ring_.data() + write_pos_, samples, first * sizeof(int16_t));
        std::memcpy(ring_.data(), samples + first, (count - first) * sizeof(int16_t));
    } else {
        std::fill_n(ring_.data() + write_pos_, first, int16_t{0});
        std::fill_n(ring_.data(), count - first, int16_t{0});
    }
    write_pos_ = (write_pos_ + count) % kRingSamples;
    last_push_ = now;
}

void PulseAudioInput::ConnectLocked() {
    SetLinkLocked(Link::Connecting);
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
    context_ = pa_context_new(api, "Orbilux");
    if (context_ == nullptr) {
        ScheduleRetryLocked("out of memory");
        return;
    }
    pa_context_set_state_callback(context_, &PulseAudioInput::OnContextState, this);
    pa_context_set_subscribe_callback(context_, &PulseAudioInput::OnSubscription, this);
    // No autospawn: a missing server is waited for, never started by us.
    if (pa_context_connect(context_, ServerOrNull(server_address_), PA_CONTEXT_NOAUTOSPAWN,
                           nullptr) < 0) {
        ScheduleRetryLocked(pa_strerror(pa_context_errno(context_)));
    }
}

void PulseAudioInput::OpenStreamIfWantedLocked() {
    if (stream_ != nullptr || stopping_) {
        return;
    }
    std::string device;
    bool follows_default = false;
    {
        std::lock_guard lock(mutex_);
        follows_default = FollowsDefault();
        if (!follows_default && !ChosenListed()) {
            link_ = Link::WaitingForSource;
            device = chosen_;
        } else {
            link_ = Link::Opening;
            device = chosen_;
        }
    }
    if (!follows_default && !list_complete_) {
        return;  // the source list decides, once it has arrived
    }
    {
        std::lock_guard lock(mutex_);
        if (link_ == Link::WaitingForSource) {
            ReportLocked(Reported::NoSource, Quoted(device));
            return;
        }
    }
    // Signed 16-bit in the machine's order (little-endian on the PCs this runs on), mono.
    const pa_sample_spec spec{PA_SAMPLE_S16NE, static_cast<uint32_t>(kSampleRate), 1};
    stream_ = pa_stream_new(context_, "Orbilux capture", &spec, nullptr);
    if (stream_ == nullptr) {
        ScheduleStreamRetryLocked();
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
    // A concrete source is that source or nothing: the server must not move the stream to another
    // one when it goes away (nor, on PipeWire, link it to the default while it is missing).
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY |
                                                      (follows_default ? 0 : PA_STREAM_DONT_MOVE));
    if (pa_stream_connect_record(stream_, device.empty() ? nullptr : device.c_str(), &attr, flags) <
        0) {
        DropStreamLocked();
        ScheduleStreamRetryLocked();
    }
}

void PulseAudioInput::DropStreamLocked() {
    if (stream_retry_ != nullptr) {
        pa_threaded_mainloop_get_api(loop_)->time_free(stream_retry_);
        stream_retry_ = nullptr;
    }
    if (stream_ != nullptr) {
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
}

void PulseAudioInput::DropConnectionLocked() {
    if (retry_ != nullptr) {
        pa_threaded_mainloop_get_api(loop_)->time_free(retry_);
        retry_ = nullptr;
    }
    DropStreamLocked();
    if (context_ != nullptr) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_set_subscribe_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    list_complete_ = false;
    std::lock_guard lock(mutex_);
    sources_.clear();
}

void PulseAudioInput::ScheduleRetryLocked(const char* why) {
    SetReady(false);
    if (stopping_) {
        return;
    }
    SetLinkLocked(Link::Retrying);
    ReportLocked(Reported::NoServer, why);
    if (retry_ != nullptr) {
        return;
    }
    // The old context and stream are dropped when the timer fires, outside their own callbacks.
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
    timeval when{};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, static_cast<pa_usec_t>(kRetryMs) * PA_USEC_PER_MSEC);
    retry_ = api->time_new(api, &when, &PulseAudioInput::OnRetry, this);
}

void PulseAudioInput::ScheduleStreamRetryLocked() {
    SetReady(false);
    if (stopping_ || stream_retry_ != nullptr) {
        return;
    }
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
    timeval when{};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, static_cast<pa_usec_t>(kRetryMs) * PA_USEC_PER_MSEC);
    stream_retry_ = api->time_new(api, &when, &PulseAudioInput::OnStreamRetry, this);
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
    in->Notify();
}

void PulseAudioInput::OnStreamRetry(pa_mainloop_api* api, pa_time_event* event,
                                    const struct timeval*, void* self) {
    auto* in = static_cast<PulseAudioInput*>(self);
    api->time_free(event);
    in->stream_retry_ = nullptr;
    if (in->stopping_ || in->context_ == nullptr) {
        return;
    }
    // The stream is dropped here, outside its own callback.
    in->DropStreamLocked();
    in->OpenStreamIfWantedLocked();
}

void PulseAudioInput::OnContextState(pa_context* context, void* self) {
    auto* in = static_cast<PulseAudioInput*>(self);
    switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            in->list_complete_ = false;
            pa_operation_unref(
                pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SOURCE, nullptr, nullptr));
            pa_operation_unref(
                pa_context_get_source_info_list(context, &PulseAudioInput::OnSourceListed, in));
            in->OpenStreamIfWantedLocked();
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            in->DropStreamLocked();
            in->ScheduleRetryLocked(pa_strerror(pa_context_errno(context)));
            {
                std::lock_guard lock(in->mutex_);
                in->sources_.clear();
            }
            in->Notify();
            break;
        default:
            break;
    }
}

bool PulseAudioInput::UpsertSourceLocked(const pa_source_info& info) {
    std::lock_guard lock(mutex_);
    SoundSource s{info.name != nullptr ? info.name : "",
                  info.description != nullptr ? info.description : ""};
    const bool chosen = !FollowsDefault() && s.name == chosen_;
    auto it = std::find_if(sources_.begin(), sources_.end(),
                           [&](const ListedSource& l) { return l.index == info.index; });
    if (it != sources_.end()) {
        it->source = std::move(s);
    } else {
        sources_.push_back(ListedSource{info.index, std::move(s)});
    }
    return chosen;
}

void PulseAudioInput::OnSourceListed(pa_context*, const pa_source_info* info, int eol, void* self) {
    auto* in = static_cast<PulseAudioInput*>(self);
    if (eol == 0 && info != nullptr) {
        in->UpsertSourceLocked(*info);
        return;
    }
    in->list_complete_ = true;
    in->OpenStreamIfWantedLocked();
    in->Notify();
}

void PulseAudioInput::OnSourceChanged(pa_context*, const pa_source_info* info, int eol,
                                      void* self) {
    auto* in = static_cast<PulseAudioInput*>(self);
    if (eol != 0 || info == nullptr) {
        return;
    }
    if (in->UpsertSourceLocked(*info) && in->list_complete_) {
        in->OpenStreamIfWantedLocked();
    }
    in->Notify();
}

void PulseAudioInput::OnSubscription(pa_context* context, pa_subscription_event_type_t type,
                                     uint32_t index, void* self) {
    auto* in = static_cast<PulseAudioInput*>(self);
    if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SOURCE) {
        return;
    }
    if ((type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) != PA_SUBSCRIPTION_EVENT_REMOVE) {
        pa_operation_unref(pa_context_get_source_info_by_index(
            context, index, &PulseAudioInput::OnSourceChanged, in));
        return;
    }
    bool chosen_gone = false;
    {
        std::lock_guard lock(in->mutex_);
        auto it = std::find_if(in->sources_.begin(), in->sources_.end(),
                               [&](const ListedSource& l) { return l.index == index; });
        if (it == in->sources_.end()) {
            return;
        }
        chosen_gone = !in->FollowsDefault() && it->source.name == in->chosen_;
        in->sources_.erase(it);
    }
    if (chosen_gone) {
        // Whether or not the server ends the stream itself, it must not go on elsewhere.
        in->DropStreamLocked();
        in->SetReady(false);
        in->OpenStreamIfWantedLocked();  // waits for the source
    }
    in->Notify();
}

void PulseAudioInput::OnStreamState(pa_stream* stream, void* self) {
    auto* in = static_cast<PulseAudioInput*>(self);
    switch (pa_stream_get_state(stream)) {
        case PA_STREAM_READY: {
            const char* device = pa_stream_get_device_name(stream);
            in->SetReady(true);
            std::string name;
            {
                std::lock_guard lock(in->mutex_);
                in->link_ = Link::Recording;
                in->device_ = device != nullptr ? device : "";
                name = in->device_;
            }
            in->ReportLocked(Reported::Recording, Quoted(name));
            in->Notify();
            break;
        }
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED:
            // For example a source that went away: a new stream later, or a wait for the source.
            in->log_.Debug(std::string("sound: the record stream ended: ") +
                           pa_strerror(pa_context_errno(in->context_)));
            in->ScheduleStreamRetryLocked();
            {
                std::lock_guard lock(in->mutex_);
                in->link_ = Link::Opening;
            }
            in->Notify();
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
    std::lock_guard lock(in->arrival_mutex_);
    if (in->arrival_listener_) {
        in->arrival_listener_();
    }
}

// --- one-shot listing -------------------------------------------------------------------------

namespace {

struct Listing {
    bool done = false;
    bool failed = false;
    std::vector<SoundSource> sources;
};

}  // namespace

std::optional<std::vector<SoundSource>> PulseAudioInput::ListSources(
    const std::string& server_address, int timeout_ms) {
    pa_mainloop* loop = pa_mainloop_new();
    if (loop == nullptr) {
        return std::nullopt;
    }
    pa_mainloop_api* api = pa_mainloop_get_api(loop);
    Listing listing;
    pa_context* context = pa_context_new(api, "Orbilux");
    if (context == nullptr || pa_context_connect(context, ServerOrNull(server_address),
                                                 PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        listing.failed = true;
    } else {
        pa_context_set_state_callback(
            context,
            [](pa_context* c, void* user) {
                auto* l = static_cast<Listing*>(user);
                switch (pa_context_get_state(c)) {
                    case PA_CONTEXT_READY:
                        pa_operation_unref(pa_context_get_source_info_list(
                            c,
                            [](pa_context*, const pa_source_info* info, int eol, void* u) {
                                auto* li = static_cast<Listing*>(u);
                                if (eol != 0 || info == nullptr) {
                                    li->done = true;
                                    li->failed = eol < 0;
                                    return;
                                }
                                li->sources.push_back(
                                    {info->name != nullptr ? info->name : "",
                                     info->description != nullptr ? info->description : ""});
                            },
                            l));
                        break;
                    case PA_CONTEXT_FAILED:
                    case PA_CONTEXT_TERMINATED:
                        l->failed = true;
                        break;
                    default:
                        break;
                }
            },
            &listing);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!listing.done && !listing.failed && std::chrono::steady_clock::now() < deadline) {
        // Wakes at least every 50 ms so that the deadline is kept without a timer event.
        if (pa_mainloop_prepare(loop, 50 * 1000) < 0 || pa_mainloop_poll(loop) < 0 ||
            pa_mainloop_dispatch(loop) < 0) {
            listing.failed = true;
        }
    }
    if (context != nullptr) {
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    pa_mainloop_free(loop);
    if (!listing.done || listing.failed) {
        return std::nullopt;
    }
    return listing.sources;
}

}  // namespace orbilux
