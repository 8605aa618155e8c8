// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/network_outputs.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>

#include "model/net_protocol.h"
#include "model/problem_text.h"
#include "network/light_slots.h"
#include "network/multicast_destination.h"

namespace orbilux {

NetworkOutputs::NetworkOutputs(std::shared_ptr<Network> network, std::shared_ptr<DmxDaemon> daemon,
                               const Cid& cid, Log& log, NetworkOutputsOptions options)
    : network_(std::move(network)),
      daemon_(std::move(daemon)),
      cid_(cid),
      log_(log),
      options_(std::move(options)),
      own_clock_(options_.clock != nullptr
                     ? nullptr
                     : std::make_unique<OutputClock>(options_.now ? options_.now
                                                                  : OutputClock::Clock::now)),
      clock_(options_.clock != nullptr ? *options_.clock : *own_clock_) {
    clock_.Attach(*this);
}

NetworkOutputs::~NetworkOutputs() {
    clock_.Detach(*this);
    checks_.Stop();
    std::lock_guard lock(mutex_);
    for (const auto& sink : AllSinksLocked()) {
        sink->Abandon();
    }
    for (const auto& sink : going_dark_) {
        sink->Abandon();
    }
}

uint64_t NetworkOutputs::HoldBackLocked(const std::vector<NetworkOutputConfig>& members) const {
    // Members of one stream agree on Delay (the list check refuses them otherwise).
    int64_t hold = hold_back_ms_ + KeyNumber(members.front(), kDelayKey);
    // Sound sync's first packet of a frame holds the sound of half a cycle before the frame's:
    // it may leave that much sooner, so that each packet goes with the lights of its sound.
    if (members.front().protocol == NetProtocol::SoundSync) {
        hold -= kEarlierHopMs;
    }
    return static_cast<uint64_t>(std::max<int64_t>(0, hold));
}

void NetworkOutputs::SetHoldBack(int64_t ms) {
    {
        std::lock_guard lock(mutex_);
        hold_back_ms_ = std::clamp<int64_t>(ms, 0, kMaxHoldBackMs);
        for (const std::vector<Stream>* list : {&streams_, &test_streams_}) {
            for (const Stream& st : *list) {
                st.held->SetHoldBack(HoldBackLocked(st.members));
            }
        }
    }
    wake_->Notify();
}

namespace {

// The entries that run, grouped into streams as `check` found them (first members in list
// order); `stream_of[i]`: entry i's stream, SIZE_MAX for an entry that does not run.
std::vector<std::vector<NetworkOutputConfig>> GroupStreams(
    const std::vector<NetworkOutputConfig>& configs, const ListCheck& check,
    std::vector<size_t>& stream_of) {
    std::vector<std::vector<NetworkOutputConfig>> streams;
    stream_of.assign(configs.size(), SIZE_MAX);
    for (size_t i = 0; i < configs.size(); ++i) {
        const NetworkOutputConfig& c = configs[i];
        if (check.problems[i] != ConfigProblem::None || !c.enabled) {
            continue;
        }
        const size_t first = check.shared.stream[i];
        if (first == i) {
            stream_of[i] = streams.size();
            streams.push_back({c});
        } else {
            stream_of[i] = stream_of[first];
            streams[stream_of[i]].push_back(c);
        }
    }
    return streams;
}

}  // namespace

void NetworkOutputs::MakeSinks(std::vector<Stream>& streams) {
    const SinkParts base{{},       options_.source_name, network_, daemon_, cid_,
                         sockets_, ola_links_,           wake_,    log_};
    for (Stream& st : streams) {
        if (!st.held) {
            std::lock_guard lock(mutex_);
            st.held = std::make_shared<HeldFrames>(HoldBackLocked(st.members));
        }
        if (!st.sink) {
            SinkParts parts = base;
            parts.members = st.members;
            st.sink = options_.make_sink(st.members.front(), parts);
            if (!st.sink) {
                log_.Warn("network output " + st.members.front().protocol_text +
                          ": inactive, this program has no sender for the protocol");
            }
        }
    }
}

void NetworkOutputs::Apply(const std::vector<NetworkOutputConfig>& configs) {
    StopTest();  // its streams may share sinks with the old list
    const ListCheck check = CheckList(configs);
    std::vector<Output> next;
    std::vector<size_t> stream_of;
    std::vector<Stream> streams;
    for (auto& members : GroupStreams(configs, check, stream_of)) {
        streams.push_back({std::move(members), nullptr, nullptr});
    }
    for (size_t i = 0; i < configs.size(); ++i) {
        next.push_back({configs[i], check.problems[i], check.shared.overlaps[i], nullptr});
    }
    // The running list stays shown until the new one replaces it whole: an unchanged output
    // misses no frame while the others' sinks are made.
    {
        std::lock_guard lock(mutex_);
        for (Stream& st : streams) {
            for (const Stream& prev : streams_) {
                if (prev.members == st.members) {
                    st.sink = prev.sink;
                    st.held = prev.held;
                    break;
                }
            }
        }
    }
    MakeSinks(streams);
    std::vector<size_t> members_seen(streams.size(), 0);
    for (size_t i = 0; i < next.size(); ++i) {
        Output& o = next[i];
        if (stream_of[i] != SIZE_MAX) {
            const std::shared_ptr<StreamSink>& sink = streams[stream_of[i]].sink;
            // Each output reports its own destination's state and device.
            o.sink = sink ? sink->LegOf(members_seen[stream_of[i]]++) : nullptr;
            o.no_sender = !o.sink;
        }
        if (o.problem == ConfigProblem::TooManyOutputs) {
            log_.Warn("network outputs " + std::to_string(i + 1) + " to " +
                      std::to_string(next.size()) + ": inactive, " +
                      std::string(ProblemText(o.problem)));
            break;
        }
        if (o.problem == ConfigProblem::OverlapsOutput) {
            // One line for the pair, at the first of the two.
            if (static_cast<size_t>(o.overlaps) > i + 1) {
                log_.Warn("network outputs " + std::to_string(i + 1) + " and " +
                          std::to_string(o.overlaps) + " (" + o.config.protocol_text + " u" +
                          std::to_string(o.config.universe) + "): inactive, their slots overlap");
            } else if (next[static_cast<size_t>(o.overlaps) - 1].overlaps !=
                       static_cast<int>(i + 1)) {
                log_.Warn("network output " + std::to_string(i + 1) + " (" +
                          o.config.protocol_text + " u" + std::to_string(o.config.universe) +
                          "): inactive, overlaps output " + std::to_string(o.overlaps));
            }
        } else if (o.problem != ConfigProblem::None) {
            log_.Warn("network output " + std::to_string(i + 1) + " (" + o.config.protocol_text +
                      (o.config.host.empty() ? "" : " " + o.config.host) + "): inactive, " +
                      ProblemText(o.problem, o.config));
        }
    }
    std::erase_if(streams, [](const Stream& st) { return !st.sink; });
    std::vector<std::shared_ptr<StreamSink>> running;
    for (const Output& o : next) {
        running.push_back(o.sink);
    }
    checks_.Watch(running);
    {
        std::lock_guard lock(mutex_);
        std::vector<std::shared_ptr<StreamSink>> gone;
        for (const Stream& prev : streams_) {
            if (std::none_of(streams.begin(), streams.end(),
                             [&](const Stream& st) { return st.sink == prev.sink; })) {
                for (auto& leg : prev.sink->Legs()) {
                    gone.push_back(std::move(leg));
                }
            }
        }
        outputs_ = std::move(next);
        streams_ = std::move(streams);
        UpdateWantsEarlierLocked();
        GoDarkLocked(std::move(gone));
    }
    wake_->Notify();
}

void NetworkOutputs::GoDarkLocked(std::vector<std::shared_ptr<StreamSink>> sinks) {
    if (all_off_) {
        // Dark already: the exit's all-off took every sink.
        for (const auto& s : sinks) {
            s->Abandon();
        }
        return;
    }
    // The clock sends their dark frames before it starts any new sink's connect step, so the
    // dark frame of a changed output comes before its successor's first (and nobody waits here).
    going_dark_.insert(going_dark_.end(), sinks.begin(), sinks.end());
}

std::vector<NetworkOutputReport> NetworkOutputs::Reports() const {
    std::lock_guard lock(mutex_);
    std::vector<NetworkOutputReport> r;
    for (const Output& o : outputs_) {
        NetState s = NetState::Disabled;
        std::string via;
        DeviceInfo device;
        if (o.problem != ConfigProblem::None) {
            s = NetState::Invalid;
        } else if (o.no_sender) {
            s = NetState::SendFailed;
        } else if (o.sink) {
            s = o.sink->State();
            via = s == NetState::Sending ? o.sink->Via() : std::string();
            device = o.sink->Device();
        }
        r.push_back({o.config, s, o.problem, device, o.overlaps, std::move(via)});
    }
    return r;
}

void NetworkOutputs::StartTest() {
    StopTest();
    std::lock_guard lock(mutex_);
    test_kind_ = TestKind::EachChannel;
    test_pending_ = true;
}

int NetworkOutputs::StartTest(const std::vector<NetworkOutputConfig>& configs, TestKind kind) {
    StopTest();
    std::vector<size_t> stream_of;
    std::vector<Stream> tested;
    for (auto& members : GroupStreams(configs, CheckList(configs), stream_of)) {
        tested.push_back({std::move(members), nullptr, nullptr});
    }
    {
        std::lock_guard lock(mutex_);
        for (Stream& st : tested) {
            for (const Stream& running : streams_) {
                if (running.members == st.members) {
                    st.sink = running.sink;
                    st.held = running.held;
                    break;
                }
            }
        }
    }
    MakeSinks(tested);
    std::erase_if(tested, [](const Stream& st) { return !st.sink; });
    int count = 0;
    for (const Stream& st : tested) {
        count += static_cast<int>(st.members.size());
    }
    if (count > 0) {
        std::lock_guard lock(mutex_);
        test_streams_ = std::move(tested);
        test_kind_ = kind;
        UpdateWantsEarlierLocked();
        test_pending_ = true;
    }
    wake_->Notify();  // the new sinks' connect steps
    return count;
}

void NetworkOutputs::StopTest() {
    {
        std::lock_guard lock(mutex_);
        test_pending_ = false;
        testing_ = false;
        test_channel_ = 0;
        test_flash_ = 0;
        std::vector<std::shared_ptr<StreamSink>> own;
        for (Stream& st : test_streams_) {
            const bool running = std::any_of(streams_.begin(), streams_.end(),
                                             [&](const Stream& r) { return r.sink == st.sink; });
            if (!running) {
                for (auto& leg : st.sink->Legs()) {
                    own.push_back(std::move(leg));
                }
            }
        }
        test_streams_.clear();
        UpdateWantsEarlierLocked();
        GoDarkLocked(std::move(own));
    }
    wake_->Notify();
}

bool NetworkOutputs::Testing() const {
    std::lock_guard lock(mutex_);
    return test_pending_ || testing_;
}

int NetworkOutputs::TestChannel() const {
    std::lock_guard lock(mutex_);
    return test_channel_;
}

std::array<uint32_t, kChannelCount> NetworkOutputs::SentColors() const {
    std::lock_guard lock(mutex_);
    const ShownChannels& shown = fader_.Shown();
    std::array<uint32_t, kChannelCount> out{};
    for (size_t i = 0; i < out.size(); ++i) {
        const uint32_t c = shown.colors[i];
        const uint8_t level = shown.levels[i];
        out[i] = uint32_t{Scaled(static_cast<uint8_t>(c), level)} |
                 uint32_t{Scaled(static_cast<uint8_t>(c >> 8), level)} << 8 |
                 uint32_t{Scaled(static_cast<uint8_t>(c >> 16), level)} << 16;
    }
    return out;
}

int NetworkOutputs::TestFlash() const {
    std::lock_guard lock(mutex_);
    return test_flash_;
}

std::array<uint32_t, kChannelCount> NetworkOutputs::LitColors() const {
    std::lock_guard lock(mutex_);
    return lit_colors_;
}

void NetworkOutputs::Show(const LightFrame& frame) {
    bool tell_helper = false;
    {
        std::lock_guard lock(mutex_);
        lit_colors_ = frame.lit_colors;
        if (test_pending_) {
            test_pending_ = false;
            testing_ = true;
            test_start_ = frame.cycle;
        }
        const LightFrame* shown = &frame;
        LightFrame test;
        if (testing_) {
            const uint64_t cycles = frame.cycle - test_start_;
            const bool identify = test_kind_ == TestKind::Identify;
            const uint64_t step =
                cycles / (identify ? 2 * kIdentifyHalfCycles : kTestCyclesPerChannel);
            if (step >= static_cast<uint64_t>(identify ? kIdentifyFlashes : kChannelCount)) {
                testing_ = false;
                test_channel_ = 0;
                test_flash_ = 0;
                // The test's own streams go dark at once, and are dropped at StopTest.
                ShownChannels dark;
                dark.time_ms = frame.time_ms;
                for (const Stream& st : test_streams_) {
                    ShowStreamLocked(st, dark);
                }
            } else if (identify) {
                test_flash_ = static_cast<int>(step) + 1;
                test = AllWhite(frame, cycles % (2 * kIdentifyHalfCycles) < kIdentifyHalfCycles);
                shown = &test;
            } else {
                test_channel_ = static_cast<int>(step) + 1;
                test = OnlyChannel(frame, test_channel_);
                shown = &test;
            }
        }
        fader_.Take(*shown);
        // A held-back stream keeps the analysis: one copy for all of them. Without one, the
        // streams read the frame's own during this call (no allocation in the cycle).
        const auto& streams = ShownStreamsLocked();
        const bool held = std::any_of(streams.begin(), streams.end(),
                                      [](const Stream& st) { return st.held->HoldBack() != 0; });
        ShowAllLocked(held ? std::make_shared<const AnalysisView>(frame.analysis)
                           : std::shared_ptr<const AnalysisView>(
                                 std::shared_ptr<const AnalysisView>(), &frame.analysis),
                      true);
        shown_ms_ = frame.time_ms;
        shown_steady_ = wake_->Now();
        if (options_.frames_between_cycles && !timer_armed_ && NextFrameDueLocked()) {
            timer_armed_ = true;
            tell_helper = true;
        }
    }
    if (tell_helper) {
        wake_->Notify();
    }
}

const std::vector<NetworkOutputs::Stream>& NetworkOutputs::ShownStreamsLocked() const {
    return testing_ && !test_streams_.empty() ? test_streams_ : streams_;
}

void NetworkOutputs::UpdateWantsEarlierLocked() {
    const auto sinks = AllSinksLocked();
    wants_earlier_ = std::any_of(sinks.begin(), sinks.end(),
                                 [](const auto& k) { return k->WantsEarlierAnalysis(); });
}

std::vector<std::shared_ptr<StreamSink>> NetworkOutputs::AllSinksLocked() const {
    std::vector<std::shared_ptr<StreamSink>> sinks;
    for (const std::vector<Stream>* list : {&streams_, &test_streams_}) {
        for (const Stream& st : *list) {
            if (!st.sink || std::find(sinks.begin(), sinks.end(), st.sink) != sinks.end()) {
                continue;
            }
            for (auto& leg : st.sink->Legs()) {
                sinks.push_back(std::move(leg));
            }
        }
    }
    return sinks;
}

void NetworkOutputs::ShowStreamLocked(const Stream& st, const ShownChannels& shown) {
    if (st.held->HoldBack() == 0) {
        // The hold-back just went to 0: what waited goes first, so that no frame overtakes.
        for (const ShownChannels& due : st.held->TakeDue(UINT64_MAX)) {
            st.sink->ShowChannels(due);
        }
        st.sink->ShowChannels(shown);
    } else {
        st.held->Push(shown);
    }
}

void NetworkOutputs::ShowAllLocked(std::shared_ptr<const AnalysisView> analysis, bool new_look) {
    ShownChannels shown = fader_.Shown();
    shown.analysis = std::move(analysis);
    for (const Stream& st : ShownStreamsLocked()) {
        // A held-back stream takes only new looks; its repeats come from what it sends.
        if (new_look || st.held->HoldBack() == 0) {
            ShowStreamLocked(st, shown);
        }
    }
    ReleaseHeldLocked(shown.time_ms);
}

void NetworkOutputs::ReleaseHeldLocked(uint64_t now_ms) {
    for (const Stream& st : ShownStreamsLocked()) {
        const uint64_t hold = st.held->HoldBack();
        if (hold == 0) {
            continue;
        }
        for (const ShownChannels& due : st.held->TakeDue(now_ms)) {
            st.sink->ShowChannels(due);
        }
        // The repeats of the last change, on the stream's own (held-back) time.
        const std::optional<ShownChannels>& last = st.held->LastTaken();
        const std::optional<uint64_t> repeat = st.sink->RepeatDueAt();
        if (last && repeat && now_ms >= hold && *repeat + hold <= now_ms) {
            ShownChannels again = *last;
            again.analysis = nullptr;
            again.time_ms = now_ms - hold;
            st.sink->ShowChannels(again);
        }
    }
}

std::optional<uint64_t> NetworkOutputs::NextFrameDueLocked() const {
    std::optional<uint64_t> due;
    auto at_most = [&due](uint64_t at) { due = due ? std::min(*due, at) : at; };
    if (ShownStreamsLocked().empty()) {
        return due;  // a fall nobody sees needs no frames
    }
    if (fader_.Falling()) {
        at_most(shown_ms_ + kFallFrameMs);
    }
    for (const Stream& st : ShownStreamsLocked()) {
        const uint64_t hold = st.held->HoldBack();
        if (const auto at = st.sink->RepeatDueAt(); at && (hold == 0 || st.held->LastTaken())) {
            at_most(*at + hold);
        }
        if (const auto at = st.held->DueAt()) {
            at_most(*at);
        }
    }
    return due;
}

std::optional<NetworkOutputs::Clock::time_point> NetworkOutputs::FrameBetweenCycles() {
    if (!options_.frames_between_cycles) {
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    if (all_off_) {
        return std::nullopt;
    }
    const auto now = wake_->Now();
    const uint64_t now_ms =
        shown_ms_ +
        static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(now - shown_steady_).count());
    std::optional<uint64_t> due = NextFrameDueLocked();
    if (due && now_ms >= *due) {
        const bool falling = fader_.Falling();
        fader_.AdvanceTo(now_ms);
        ShowAllLocked(nullptr, falling);
        shown_ms_ = now_ms;
        shown_steady_ = now;
        due = NextFrameDueLocked();
    }
    timer_armed_ = due.has_value();
    if (!due) {
        return std::nullopt;
    }
    return shown_steady_ + std::chrono::milliseconds(std::max(*due, shown_ms_ + 1) - shown_ms_);
}

std::optional<NetworkOutputs::Clock::time_point> NetworkOutputs::Discovery() {
    if (!options_.frames_between_cycles) {
        return std::nullopt;
    }
    const auto now = wake_->Now();
    std::vector<std::vector<Announced>> entries(discoveries_.size());
    bool connecting = false;
    {
        std::lock_guard lock(mutex_);
        if (all_off_) {
            return std::nullopt;
        }
        // Every enabled output, whatever its state, by the interface its datagrams leave by.
        for (const Stream& st : ShownStreamsLocked()) {
            for (size_t i = 0; i < discoveries_.size(); ++i) {
                if (st.members.front().protocol != discoveries_[i].protocol) {
                    continue;
                }
                for (size_t m = 0; m < st.members.size(); ++m) {
                    const std::shared_ptr<StreamSink> leg = st.sink->LegOf(m);
                    connecting = connecting || leg->State() == NetState::Connecting;
                    std::string by = leg->LeavesBy();
                    const NetworkOutputConfig& c = st.members[m];
                    if (by.empty() && (c.host.empty() || IsMulticastAddress(c.host))) {
                        by = KeyText(c, kInterfaceKey);  // not open yet: where it will leave
                    }
                    entries[i].push_back({c, std::move(by)});
                }
            }
        }
    }
    // The first page after a change waits for the connect steps (each names its interface),
    // but not for longer than kDiscoveryWait.
    if (entries != discovery_entries_) {
        discovery_entries_ = entries;
        discovery_changed_ = now;
    }
    if (connecting && now < discovery_changed_ + kDiscoveryWait) {
        return discovery_changed_ + kDiscoveryWait;  // or sooner, when a connect step ends
    }
    std::optional<Clock::time_point> next;
    for (size_t i = 0; i < discoveries_.size(); ++i) {
        if (const auto at = discoveries_[i].discovery->Run(entries[i], now)) {
            next = next ? std::min(*next, *at) : *at;
        }
    }
    return next;
}

void NetworkOutputs::AllOff() {
    // The clock first: with it stopped, nothing but this writes to a sink again.
    clock_.Stop();
    std::vector<std::shared_ptr<StreamSink>> sinks;
    std::vector<std::shared_ptr<StreamSink>> going_dark;
    std::vector<Ending> endings;
    {
        std::lock_guard lock(mutex_);
        all_off_ = true;
        // A test's own streams too: an exit in the middle of a test leaves nothing lit.
        sinks = AllSinksLocked();
        going_dark = std::move(going_dark_);
        going_dark_.clear();
        endings = std::move(endings_);
        endings_.clear();
    }
    sinks.insert(sinks.end(), going_dark.begin(), going_dark.end());
    const auto deadline = Clock::now() + kFinalFrameWait;
    for (const auto& s : sinks) {
        s->BeginAllOff();
    }
    const auto now = wake_->Now();
    for (const auto& s : sinks) {
        if (s->EndingsLeft() > 0) {
            endings.push_back({s, now + kEndingGap});
        }
    }
    FinishEndings(endings);
    for (const auto& s : sinks) {
        s->FinishAllOff(deadline);
    }
}

void NetworkOutputs::FinishEndings(std::vector<Ending>& endings) {
    // On the clock's time (a test's driven one tells by ClockMoved), no longer than
    // kEndingWait: then what is left goes at once.
    const auto give_up = wake_->Now() + kEndingWait;
    std::unique_lock lock(wake_->mutex);
    while (!endings.empty()) {
        const auto now = wake_->Now();
        const bool late = now >= give_up;
        Clock::time_point next = endings.front().next;
        for (const Ending& e : endings) {
            next = std::min(next, e.next);
        }
        if (!late && now < next) {
            wake_->cv.wait_for(lock, std::min(next, give_up) - now);
            continue;
        }
        lock.unlock();
        SendEndingsDue(endings, now, late);
        lock.lock();
    }
}

void NetworkOutputs::SendEndingsDue(std::vector<Ending>& endings, Clock::time_point now, bool all) {
    for (Ending& e : endings) {
        if (all || now >= e.next) {
            e.sink->EndAgain();
            e.next = now + kEndingGap;
        }
    }
    std::erase_if(endings, [](const Ending& e) { return e.sink->EndingsLeft() == 0; });
}

SinkStatus NetworkOutputs::Status() const {
    std::lock_guard lock(mutex_);
    SinkStatus status;
    for (const Stream& st : streams_) {  // every stream has its sink
        for (const auto& leg : st.sink->Legs()) {
            SinkStatus s = leg->Status();
            if (s.state == SinkState::Lost) {
                return {SinkState::Lost, leg->Name() + ": " + s.reason};
            }
            status = s;
        }
    }
    return status;
}

std::optional<NetworkOutputs::Clock::time_point> NetworkOutputs::RunDue(Clock::time_point now) {
    std::vector<std::shared_ptr<StreamSink>> sinks;
    std::vector<std::shared_ptr<StreamSink>> going_dark;
    {
        std::lock_guard lock(mutex_);
        going_dark = std::move(going_dark_);
        going_dark_.clear();
    }
    // Before any connect step below: see GoDarkLocked.
    AllOffTogether(going_dark, true);
    {
        std::lock_guard lock(mutex_);
        sinks = AllSinksLocked();
        // A universe that goes on in another stream (a changed output, or one added while its
        // predecessor still ends) ends at once, before its successor's first packet: a later copy
        // would end the successor at the receivers. Else the copies are spaced on this clock.
        for (auto& s : going_dark) {
            if (s->EndingsLeft() > 0) {
                endings_.push_back({std::move(s), now + kEndingGap});
            }
        }
        for (Ending& e : endings_) {
            const StreamSink& ending = *e.sink;
            const bool goes_on = std::any_of(sinks.begin(), sinks.end(), [&](const auto& other) {
                return other->Config().protocol == ending.Config().protocol &&
                       other->Config().universe == ending.Config().universe;
            });
            while (goes_on && e.sink->EndingsLeft() > 0) {
                e.sink->EndAgain();
            }
        }
        SendEndingsDue(endings_, now, false);
    }
    going_dark.clear();
    std::optional<Clock::time_point> next;
    {
        std::lock_guard lock(mutex_);
        for (const Ending& e : endings_) {
            next = next ? std::min(*next, e.next) : e.next;
        }
    }
    for (auto& s : sinks) {
        if (s->WantsConnect(now)) {
            s->StartConnect();
        }
        if (const auto at = s->RetryAt()) {
            next = next ? std::min(*next, *at) : *at;
        }
    }
    sinks.clear();
    if (const auto at = FrameBetweenCycles()) {
        next = next ? std::min(*next, *at) : *at;
    }
    if (const auto at = Discovery()) {
        next = next ? std::min(*next, *at) : *at;
    }
    return next;
}

}  // namespace orbilux
