#include "network/network_outputs.h"

#include <algorithm>
#include <optional>

#include "network/light_slots.h"

namespace orbilux {

NetworkOutputs::NetworkOutputs(std::shared_ptr<Network> network, std::shared_ptr<DmxDaemon> daemon,
                               const Cid& cid, Log& log)
    : network_(std::move(network)), daemon_(std::move(daemon)), cid_(cid), log_(log) {
    helper_ = std::thread([this] { HelperLoop(); });
}

NetworkOutputs::~NetworkOutputs() {
    {
        std::lock_guard lock(wake_->mutex);
        wake_->stop = true;
    }
    wake_->cv.notify_all();
    helper_.join();
    checks_.Stop();
    std::lock_guard lock(mutex_);
    for (const std::vector<Output>* list : {&outputs_, &test_outputs_}) {
        for (const Output& o : *list) {
            if (o.sink) {
                o.sink->Abandon();
            }
        }
    }
}

void NetworkOutputs::Apply(const std::vector<NetworkOutputConfig>& configs) {
    StopTest();  // its outputs may be sinks of the old list
    std::vector<Output> next;
    std::vector<std::shared_ptr<NetworkLightSink>> gone;
    {
        std::lock_guard lock(mutex_);
        std::vector<Output> old = std::move(outputs_);
        outputs_.clear();
        const std::vector<ConfigProblem> problems = CheckConfigs(configs);
        for (size_t i = 0; i < configs.size(); ++i) {
            const NetworkOutputConfig& c = configs[i];
            Output o{c, problems[i], nullptr};
            if (o.problem == ConfigProblem::None && c.enabled) {
                for (Output& prev : old) {
                    if (prev.sink && prev.config == c) {
                        o.sink = std::move(prev.sink);
                        break;
                    }
                }
            }
            next.push_back(std::move(o));
        }
        for (Output& prev : old) {
            if (prev.sink) {
                gone.push_back(std::move(prev.sink));
            }
        }
    }
    const SinkParts parts{network_, daemon_, cid_, sockets_, ola_links_, wake_, log_};
    for (size_t i = 0; i < next.size(); ++i) {
        Output& o = next[i];
        if (o.problem == ConfigProblem::TooManyOutputs) {
            log_.Warn("network outputs " + std::to_string(i + 1) + " to " +
                      std::to_string(next.size()) + ": inactive, " +
                      std::string(ProblemText(o.problem)));
            break;
        }
        if (o.problem != ConfigProblem::None) {
            log_.Warn("network output " + std::to_string(i + 1) + " (" + o.config.protocol_text +
                      (o.config.host.empty() ? "" : " " + o.config.host) + "): inactive, " +
                      std::string(ProblemText(o.problem)));
        } else if (o.config.enabled && !o.sink) {
            o.sink = MakeNetworkSink(o.config, parts);
        }
    }
    // Outside mutex_: the engine may be in Show, and these sinks are no longer on its list.
    const auto deadline = NetworkLightSink::Clock::now() + kFinalFrameWait;
    for (auto& s : gone) {
        s->BeginAllOff();
    }
    for (auto& s : gone) {
        s->FinishAllOff(deadline);
        s->Abandon();
    }
    std::vector<std::shared_ptr<NetworkLightSink>> running;
    for (const Output& o : next) {
        running.push_back(o.sink);
    }
    checks_.Watch(running);
    {
        std::lock_guard lock(mutex_);
        outputs_ = std::move(next);
    }
    wake_->Notify();
}

std::vector<NetworkOutputReport> NetworkOutputs::Reports() const {
    std::lock_guard lock(mutex_);
    std::vector<NetworkOutputReport> r;
    for (const Output& o : outputs_) {
        NetState s = NetState::Disabled;
        DeviceInfo device;
        if (o.problem != ConfigProblem::None) {
            s = NetState::Invalid;
        } else if (o.sink) {
            s = o.sink->State();
            device = o.sink->Device();
        }
        r.push_back({o.config, s, o.problem, device});
    }
    return r;
}

void NetworkOutputs::StartTest() {
    StopTest();
    std::lock_guard lock(mutex_);
    test_pending_ = true;
}

int NetworkOutputs::StartTest(const std::vector<NetworkOutputConfig>& configs) {
    StopTest();
    const std::vector<ConfigProblem> problems = CheckConfigs(configs);
    std::vector<Output> tested;
    {
        std::lock_guard lock(mutex_);
        for (size_t i = 0; i < configs.size(); ++i) {
            if (problems[i] != ConfigProblem::None || !configs[i].enabled) {
                continue;
            }
            Output o{configs[i], ConfigProblem::None, nullptr};
            for (const Output& running : outputs_) {
                if (running.sink && running.config == configs[i]) {
                    o.sink = running.sink;
                    break;
                }
            }
            tested.push_back(std::move(o));
        }
    }
    const SinkParts parts{network_, daemon_, cid_, sockets_, ola_links_, wake_, log_};
    for (Output& o : tested) {
        if (!o.sink) {
            o.sink = MakeNetworkSink(o.config, parts);
        }
    }
    std::erase_if(tested, [](const Output& o) { return !o.sink; });
    const int count = static_cast<int>(tested.size());
    if (count > 0) {
        std::lock_guard lock(mutex_);
        test_outputs_ = std::move(tested);
        test_pending_ = true;
    }
    wake_->Notify();  // the new sinks' connect steps
    return count;
}

void NetworkOutputs::StopTest() {
    std::vector<std::shared_ptr<NetworkLightSink>> own;
    {
        std::lock_guard lock(mutex_);
        test_pending_ = false;
        testing_ = false;
        test_channel_ = 0;
        for (Output& o : test_outputs_) {
            const bool running = std::any_of(outputs_.begin(), outputs_.end(),
                                             [&](const Output& r) { return r.sink == o.sink; });
            if (!running) {
                own.push_back(std::move(o.sink));
            }
        }
        test_outputs_.clear();
    }
    // Outside mutex_, as in Apply: the engine may be in Show.
    const auto deadline = NetworkLightSink::Clock::now() + kFinalFrameWait;
    for (auto& s : own) {
        s->BeginAllOff();
    }
    for (auto& s : own) {
        s->FinishAllOff(deadline);
        s->Abandon();
    }
}

bool NetworkOutputs::Testing() const {
    std::lock_guard lock(mutex_);
    return test_pending_ || testing_;
}

int NetworkOutputs::TestChannel() const {
    std::lock_guard lock(mutex_);
    return test_channel_;
}

std::array<uint32_t, kChannelCount> NetworkOutputs::LitColors() const {
    std::lock_guard lock(mutex_);
    return lit_colors_;
}

void NetworkOutputs::Show(const LightFrame& frame) {
    std::lock_guard lock(mutex_);
    if (test_pending_) {
        test_pending_ = false;
        testing_ = true;
        test_start_ = frame.cycle;
    }
    lit_colors_ = frame.lit_colors;
    const LightFrame* shown = &frame;
    LightFrame test;
    if (testing_) {
        const uint64_t step = (frame.cycle - test_start_) / kTestCyclesPerChannel;
        if (step >= static_cast<uint64_t>(kChannelCount)) {
            testing_ = false;
            test_channel_ = 0;
            // The test's own outputs go dark, and are dropped at StopTest.
            const LightFrame dark = OnlyChannel(frame, 0);
            for (const Output& o : test_outputs_) {
                o.sink->Show(dark);
            }
        } else {
            test_channel_ = static_cast<int>(step) + 1;
            test = OnlyChannel(frame, test_channel_);
            shown = &test;
        }
    }
    if (testing_ && !test_outputs_.empty()) {
        for (const Output& o : test_outputs_) {
            o.sink->Show(*shown);
        }
        return;
    }
    for (const Output& o : outputs_) {
        if (o.sink) {
            o.sink->Show(*shown);
        }
    }
}

void NetworkOutputs::AllOff() {
    std::lock_guard lock(mutex_);
    const auto deadline = NetworkLightSink::Clock::now() + kFinalFrameWait;
    // A test's own outputs too: an exit in the middle of a test leaves nothing lit.
    std::vector<NetworkLightSink*> sinks;
    for (const std::vector<Output>* list : {&outputs_, &test_outputs_}) {
        for (const Output& o : *list) {
            if (o.sink && std::find(sinks.begin(), sinks.end(), o.sink.get()) == sinks.end()) {
                sinks.push_back(o.sink.get());
            }
        }
    }
    for (NetworkLightSink* s : sinks) {
        s->BeginAllOff();
    }
    for (NetworkLightSink* s : sinks) {
        s->FinishAllOff(deadline);
    }
}

SinkStatus NetworkOutputs::Status() const {
    std::lock_guard lock(mutex_);
    SinkStatus status;
    for (const Output& o : outputs_) {
        if (!o.sink) {
            continue;
        }
        SinkStatus s = o.sink->Status();
        if (s.state == SinkState::Lost) {
            return {SinkState::Lost, o.sink->Name() + ": " + s.reason};
        }
        status = s;
    }
    return status;
}

void NetworkOutputs::HelperLoop() {
    NameThisThread("orbilux-net");
    std::unique_lock wake(wake_->mutex);
    while (!wake_->stop) {
        wake_->pending = false;
        wake.unlock();
        std::vector<std::shared_ptr<NetworkLightSink>> sinks;
        {
            std::lock_guard lock(mutex_);
            for (const std::vector<Output>* list : {&outputs_, &test_outputs_}) {
                for (const Output& o : *list) {
                    if (o.sink && std::find(sinks.begin(), sinks.end(), o.sink) == sinks.end()) {
                        sinks.push_back(o.sink);
                    }
                }
            }
        }
        std::optional<NetworkLightSink::Clock::time_point> next;
        const auto now = NetworkLightSink::Clock::now();
        for (auto& s : sinks) {
            if (s->WantsConnect(now)) {
                s->StartConnect();
            }
            if (const auto at = s->RetryAt()) {
                next = next ? std::min(*next, *at) : *at;
            }
        }
        sinks.clear();
        wake.lock();
        if (wake_->stop || wake_->pending) {
            continue;
        }
        // Nothing pending: asleep until told. A retry pending: until it is due.
        if (next) {
            wake_->cv.wait_until(wake, *next);
        } else {
            wake_->cv.wait(wake);
        }
    }
}

}  // namespace orbilux
