// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/sound/pulse_audio_input.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/linux/sound/pulse_loop.h"
#include "platform/linux/sound/pulse_source_listing.h"

namespace orbilux {

namespace {

// Drives a small state machine on libpulse's threaded main loop: Start makes a context,
// OnContextState subscribes and asks for the source list, and OpenStreamIfWantedLocked decides
// whether to record or to wait for the chosen source. OnStreamRead then pushes samples into the
// ring that LatestSamples reads from other threads. Failures share one timer, and OnRetry rebuilds
// either the stream or the whole connection. Methods ending in Locked expect the main-loop lock;
// several also take mutex_ themselves, which is not recursive, so they must be called without it.
std::string Quoted(const std::string& name) {
    return "\"" + name + "\"";
}

}  // namespace

PulseAudioInput::PulseAudioInput(Log& log, std::string source_name, std::string server_address,
                                 uint32_t fragment_samples)
    : log_(log),
      server_address_(std::move(server_address)),
      fragment_samples_(fragment_samples != 0 ? fragment_samples : kFragmentSamples),
      chosen_(std::move(source_name)) {}

void PulseAudioInput::Start(const std::string& source) {
    // Checked before the name is stored, so a second call while running leaves the current choice
    // alone; Choose is the way to switch then.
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
    loop_ = StartPulseLoop("orbilux-pulse");
    if (loop_ == nullptr) {
        log_.Warn("sound: cannot start the sound client's main loop; no sound input");
        return;
    }
    // The context and the fields its callbacks read are set up under the main-loop lock, so no
    // callback can run halfway through.
    pa_threaded_mainloop_lock(loop_);
    stopping_ = false;
    // Forgetting the last report lets a restart log its first state again, even when it equals the
    // one before Stop.
    reported_ = Reported::Nothing;
    ConnectLocked();
    pa_threaded_mainloop_unlock(loop_);
}

void PulseAudioInput::Stop() {
    if (loop_ == nullptr) {
        return;
    }
    pa_threaded_mainloop_lock(loop_);
    // Set before anything is dropped, so the schedule methods and OpenStreamIfWantedLocked refuse
    // new work from here on.
    stopping_ = true;
    DropConnectionLocked();
    SetLinkLocked(Link::Stopped);
    // The lock must be released before the loop is stopped: pa_threaded_mainloop_stop waits for
    // the loop's thread, which may need the lock to finish. Freeing comes last, after the stream,
    // context and timer that belong to the loop.
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
    SetReady(false);
}

bool PulseAudioInput::LatestSamples(int16_t* dst, size_t count) {
    std::lock_guard lock(mutex_);
    return ring_.Latest(dst, count, std::chrono::steady_clock::now());
}

std::optional<uint64_t> PulseAudioInput::NewestSoundMs() const {
    std::lock_guard lock(mutex_);
    // The stored time outlasts the stream that set it, so a closed ring hides it.
    return ring_.IsOpen() ? newest_sound_ms_ : std::nullopt;
}

bool PulseAudioInput::Connected() const {
    std::lock_guard lock(mutex_);
    return ring_.IsOpen();
}

std::vector<SoundSource> PulseAudioInput::Sources() const {
    std::lock_guard lock(mutex_);
    return sources_.All();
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
        // A stream on its way counts as silent, not as a missing source: the server is there and
        // the source was found or is the default.
        case Link::Opening:
            return SoundInputState::Silent;
        case Link::Recording:
            break;
    }
    return ring_.SoundComingIn(std::chrono::steady_clock::now()) ? SoundInputState::Sound
                                                                 : SoundInputState::Silent;
}

std::string PulseAudioInput::CurrentDescription() const {
    std::lock_guard lock(mutex_);
    // OnStreamState opens the ring a moment before it fills in device_, hence the test for an
    // empty name. When nothing is recording, the chosen name is looked up instead.
    return sources_.DescriptionOf(ring_.IsOpen() && !device_.empty() ? device_ : chosen_);
}

void PulseAudioInput::Choose(const std::string& name) {
    // Without a loop there is no main-loop lock to take, and the name simply waits for Start.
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
    // The old stream has to go first, because OpenStreamIfWantedLocked returns at once while
    // stream_ is set. This also cancels a pending stream retry, but leaves a pending reconnect
    // armed.
    DropStreamLocked();
    SetReady(false);
    // If the context is not ready yet, nothing is lost: OnContextState opens a stream with the new
    // name once it is.
    if (context_ != nullptr && pa_context_get_state(context_) == PA_CONTEXT_READY) {
        OpenStreamIfWantedLocked();
    }
    pa_threaded_mainloop_unlock(loop_);
    Notify();
}

void PulseAudioInput::Notify() {
    // Callers release mutex_ first, since a listener that calls Sources or State takes it again.
    if (listener_) {
        listener_();
    }
}

void PulseAudioInput::SetLinkLocked(Link link) {
    std::lock_guard lock(mutex_);
    link_ = link;
}

void PulseAudioInput::ReportLocked(Reported what, const std::string& detail) {
    // Compares the kind of report and not the detail, so a server that stays away through ten
    // retries gives one line, and so does a stream that fails and comes back on the same
    // connection.
    if (what == reported_) {
        return;
    }
    // The previous report picks the wording. Recording followed by NoSource reads "went away",
    // while NoServer followed by NoSource reads "is not there".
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
    if (ready) {
        ring_.Open(std::chrono::steady_clock::now());
    } else {
        ring_.Close();
        // device_ is filled only after the ring opens and is emptied with it, so a name never
        // outlives its stream.
        device_.clear();
    }
}

void PulseAudioInput::ConnectLocked() {
    SetLinkLocked(Link::Connecting);
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
    context_ = pa_context_new(api, "Orbilux");
    if (context_ == nullptr) {
        ScheduleRetryLocked("out of memory");
        return;
    }
    // Both callbacks are in place before the connect, so no state change is missed.
    pa_context_set_state_callback(context_, &PulseAudioInput::OnContextState, this);
    pa_context_set_subscribe_callback(context_, &PulseAudioInput::OnSubscription, this);
    // No autospawn: a missing server is waited for, never started by us.
    if (pa_context_connect(context_, PulseServerOrNull(server_address_), PA_CONTEXT_NOAUTOSPAWN,
                           nullptr) < 0) {
        // Covers a connect that fails at once. A result of zero or more only means the attempt has
        // begun; its outcome arrives in OnContextState.
        ScheduleRetryLocked(pa_strerror(pa_context_errno(context_)));
    }
}

void PulseAudioInput::OpenStreamIfWantedLocked() {
    // Makes the method cheap to call from each event that might allow recording. A failed stream
    // also counts as present until OnRetry drops it, so a source event cannot cut the retry delay
    // short.
    if (stream_ != nullptr || stopping_) {
        return;
    }
    std::string device;
    bool follows_default = false;
    {
        std::lock_guard lock(mutex_);
        follows_default = FollowsDefault(chosen_);
        if (!follows_default && !sources_.Has(chosen_)) {
            link_ = Link::WaitingForSource;
            device = chosen_;
        } else {
            link_ = Link::Opening;
            device = chosen_;
        }
    }
    // Before the list is complete, an absent name proves nothing, so no report is made. A default
    // source needs no list and opens right away; the later call from OnSourceListed then finds
    // stream_ set and returns.
    if (!follows_default && !list_complete_) {
        return;  // the source list decides, once it has arrived
    }
    {
        std::lock_guard lock(mutex_);
        // Still the value set above, because changes to link_ also need the main-loop lock.
        // ReportLocked may run under mutex_ since it does not take it.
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
    // The value -1 leaves a field to the server. Only maxlength and fragsize matter to a record
    // stream; the other three belong to playback.
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(-1);
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    // In bytes: the default of 1102 samples gives 1102 * 2 = 2204. With PA_STREAM_ADJUST_LATENCY
    // the server tunes the source's latency towards this size.
    attr.fragsize = fragment_samples_ * sizeof(int16_t);
    // A concrete source is that source or nothing: the server must not move the stream to another
    // one when it goes away (nor, on PipeWire, link it to the default while it is missing).
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY |
                                                      (follows_default ? 0 : PA_STREAM_DONT_MOVE));
    // An empty name becomes null, libpulse's way of asking for the default source.
    if (pa_stream_connect_record(stream_, device.empty() ? nullptr : device.c_str(), &attr, flags) <
        0) {
        DropStreamLocked();
        ScheduleStreamRetryLocked();
    }
}

void PulseAudioInput::DropStreamLocked() {
    // Only a stream retry is cancelled. A pending reconnect must survive, or a lost server would
    // not be tried again.
    if (retry_ == Retry::Stream) {
        CancelRetryLocked();
    }
    if (stream_ != nullptr) {
        // Callbacks are cleared before the disconnect, so ending the stream on purpose does not
        // reach OnStreamState and schedule a retry.
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
}

void PulseAudioInput::DropConnectionLocked() {
    // Cancels a reconnect as well, which DropStreamLocked alone would leave armed.
    CancelRetryLocked();
    DropStreamLocked();
    if (context_ != nullptr) {
        // As with the stream, a deliberate disconnect must not look like a lost server to
        // OnContextState.
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_set_subscribe_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    list_complete_ = false;
    std::lock_guard lock(mutex_);
    // Entries are keyed by the server's source indexes, which mean nothing on the next connection.
    sources_.Clear();
}

void PulseAudioInput::ScheduleRetryLocked(const char* why) {
    // Comes before the stopping_ test, so the ring closes even when no retry follows.
    SetReady(false);
    if (stopping_) {
        return;
    }
    SetLinkLocked(Link::Retrying);
    ReportLocked(Reported::NoServer, why);
    // The old context and stream are dropped when the timer fires, outside their own callbacks.
    ArmRetryLocked(Retry::Connection);
}

void PulseAudioInput::ScheduleStreamRetryLocked() {
    SetReady(false);
    if (stopping_) {
        return;
    }
    ArmRetryLocked(Retry::Stream);
}

void PulseAudioInput::ArmRetryLocked(Retry what) {
    // A new connection makes a new stream too: a pending reconnect covers a stream's retry.
    if (retry_ != Retry::None) {
        // The timer keeps its due time and only the work can grow: Stream then Connection becomes
        // Connection, and Connection then Stream stays Connection.
        retry_ = std::max(retry_, what);
        return;
    }
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
    timeval when{};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, static_cast<pa_usec_t>(kRetryMs) * PA_USEC_PER_MSEC);
    retry_timer_ = api->time_new(api, &when, &PulseAudioInput::OnRetry, this);
    if (retry_timer_ != nullptr) {
        retry_ = what;
    }
}

void PulseAudioInput::CancelRetryLocked() {
    if (retry_timer_ != nullptr) {
        pa_threaded_mainloop_get_api(loop_)->time_free(retry_timer_);
        retry_timer_ = nullptr;
    }
    retry_ = Retry::None;
}

void PulseAudioInput::OnRetry(pa_mainloop_api* api, pa_time_event* event, const struct timeval*,
                              void* self) {
    auto* in = static_cast<PulseAudioInput*>(self);
    // The event is freed and forgotten first; otherwise CancelRetryLocked, reached through the
    // drop methods below, would free it twice.
    api->time_free(event);
    in->retry_timer_ = nullptr;
    // Must be None before the work starts, because ArmRetryLocked takes another value to mean a
    // timer is already running and a new failure would arm none.
    const Retry what = std::exchange(in->retry_, Retry::None);
    if (in->stopping_) {
        return;
    }
    if (what == Retry::Connection) {
        in->DropConnectionLocked();
        in->ConnectLocked();
        in->Notify();
    } else if (in->context_ != nullptr) {
        // The stream is dropped here, outside its own callback.
        in->DropStreamLocked();
        in->OpenStreamIfWantedLocked();
    }
}

void PulseAudioInput::OnContextState(pa_context* context, void* self) {
    auto* in = static_cast<PulseAudioInput*>(self);
    switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            in->list_complete_ = false;
            // Subscribing before asking for the list means a source that appears in between is
            // still announced. Unref only gives up our handle; the operation goes on.
            pa_operation_unref(
                pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SOURCE, nullptr, nullptr));
            pa_operation_unref(
                pa_context_get_source_info_list(context, &PulseAudioInput::OnSourceListed, in));
            in->OpenStreamIfWantedLocked();
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            // Drops the stream and its own retry, so the reconnect below gets a fresh timer with
            // the full delay.
            in->DropStreamLocked();
            in->ScheduleRetryLocked(pa_strerror(pa_context_errno(context)));
            {
                std::lock_guard lock(in->mutex_);
                in->sources_.Clear();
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
    // Worked out before s is moved into the list, which may leave its name empty.
    const bool chosen = !FollowsDefault(chosen_) && s.name == chosen_;
    sources_.Upsert(info.index, std::move(s));
    return chosen;
}

void PulseAudioInput::OnSourceListed(pa_context*, const pa_source_info* info, int eol, void* self) {
    auto* in = static_cast<PulseAudioInput*>(self);
    // libpulse calls once per source with eol at 0, then once more without a source. A negative
    // eol, an error, ends the list in the same way.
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
    // While the first list is still arriving, its end makes this decision. A mere change to a
    // source already being recorded does nothing, as stream_ is set.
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
    // New and changed sources are both looked up by index. A removed one can no longer be asked
    // about, so its name comes from our own list.
    if ((type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) != PA_SUBSCRIPTION_EVENT_REMOVE) {
        pa_operation_unref(pa_context_get_source_info_by_index(
            context, index, &PulseAudioInput::OnSourceChanged, in));
        return;
    }
    bool chosen_gone = false;
    {
        std::lock_guard lock(in->mutex_);
        const std::optional<SoundSource> removed = in->sources_.Remove(index);
        // An index we never listed changes nothing, so the listener is not told.
        if (!removed) {
            return;
        }
        chosen_gone = !FollowsDefault(in->chosen_) && removed->name == in->chosen_;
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
            // SetReady takes mutex_ itself and therefore stays outside the block below.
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
            // The failed stream stays in stream_ until OnRetry, because this is its own callback.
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
    // Drains all waiting fragments, so one callback may push several but wakes the arrival
    // listener once.
    while (pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) {
            return;
        }
        // A hole (data == nullptr) is lost sound: it is recorded as silence.
        const auto now = std::chrono::steady_clock::now();
        {
            std::lock_guard lock(in->mutex_);
            const size_t samples = bytes / sizeof(int16_t);
            in->ring_.Push(static_cast<const int16_t*>(data), samples, now);
            // The delivery's newest sample, not its middle: the analysis's rise, which the
            // hold-back adds, already holds the wait from an onset to the cycle that reads it.
            in->newest_sound_ms_ = static_cast<uint64_t>(
                std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch())
                    .count());
        }
        // Each successful peek with data or a hole needs one drop, or the next peek returns the
        // same fragment.
        pa_stream_drop(stream);
    }
    // Taken after mutex_ is released, so the listener may call LatestSamples. It must not call
    // SetArrivalListener, which would wait for this same lock.
    std::lock_guard lock(in->arrival_mutex_);
    if (in->arrival_listener_) {
        in->arrival_listener_();
    }
}

std::optional<std::vector<SoundSource>> PulseAudioInput::ListSources(
    const std::string& server_address, int timeout_ms) {
    return ListPulseSources(server_address, timeout_ms);
}

}  // namespace orbilux
