#include "network/network_outputs.h"

#include "network/light_slots.h"
#include "network/ola_light_sink.h"
#include "network/udp_light_sink.h"

namespace orbilux {

NetworkOutputs::NetworkOutputs(Network& network, DmxDaemon& daemon, const Cid& cid, Log& log)
    : network_(network), daemon_(daemon), cid_(cid), log_(log) {
    helper_ = std::thread([this] { HelperLoop(); });
}

NetworkOutputs::~NetworkOutputs() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    helper_.join();
}

void NetworkOutputs::Apply(const std::vector<NetworkOutputConfig>& configs) {
    std::vector<Output> next;
    std::vector<std::shared_ptr<NetworkLightSink>> gone;
    {
        std::lock_guard lock(mutex_);
        std::vector<Output> old = std::move(outputs_);
        outputs_.clear();
        for (const NetworkOutputConfig& c : configs) {
            Output o{c, CheckConfig(c), nullptr};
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
    for (size_t i = 0; i < next.size(); ++i) {
        Output& o = next[i];
        if (o.problem != ConfigProblem::None) {
            log_.Warn("network output " + std::to_string(i + 1) + " (" + o.config.protocol_text +
                      (o.config.host.empty() ? "" : " " + o.config.host) + "): inactive, " +
                      std::string(ProblemText(o.problem)));
        } else if (o.config.enabled && !o.sink) {
            if (o.config.protocol == NetProtocol::Ola) {
                o.sink = std::make_shared<OlaLightSink>(o.config, daemon_, log_);
            } else {
                o.sink = std::make_shared<UdpLightSink>(o.config, network_, cid_, log_);
            }
        }
    }
    // Outside mutex_: the engine may be in Show, and these sinks are no longer on its list.
    for (auto& s : gone) {
        s->AllOff();
    }
    {
        std::lock_guard lock(mutex_);
        outputs_ = std::move(next);
    }
    wake_.notify_all();
}

std::vector<NetworkOutputReport> NetworkOutputs::Reports() const {
    std::lock_guard lock(mutex_);
    std::vector<NetworkOutputReport> r;
    for (const Output& o : outputs_) {
        NetState s = NetState::Disabled;
        if (o.problem != ConfigProblem::None) {
            s = NetState::Invalid;
        } else if (o.sink) {
            s = o.sink->State();
        }
        r.push_back({o.config, s, o.problem});
    }
    return r;
}

void NetworkOutputs::StartTest() {
    std::lock_guard lock(mutex_);
    test_pending_ = true;
}

bool NetworkOutputs::Testing() const {
    std::lock_guard lock(mutex_);
    return test_pending_ || testing_;
}

void NetworkOutputs::Show(const LightFrame& frame) {
    std::lock_guard lock(mutex_);
    if (test_pending_) {
        test_pending_ = false;
        testing_ = true;
        test_start_ = frame.cycle;
    }
    const LightFrame* shown = &frame;
    LightFrame test;
    if (testing_) {
        const uint64_t step = (frame.cycle - test_start_) / kTestCyclesPerChannel;
        if (step >= static_cast<uint64_t>(kChannelCount)) {
            testing_ = false;
        } else {
            test = OnlyChannel(frame, static_cast<int>(step) + 1);
            shown = &test;
        }
    }
    for (const Output& o : outputs_) {
        if (o.sink) {
            o.sink->Show(*shown);
        }
    }
}

void NetworkOutputs::AllOff() {
    std::lock_guard lock(mutex_);
    for (const Output& o : outputs_) {
        if (o.sink) {
            o.sink->AllOff();
        }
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
    std::unique_lock lock(mutex_);
    while (!stop_) {
        std::vector<std::shared_ptr<NetworkLightSink>> sinks;
        for (const Output& o : outputs_) {
            if (o.sink) {
                sinks.push_back(o.sink);
            }
        }
        lock.unlock();
        for (auto& s : sinks) {
            if (s->WantsConnect(NetworkLightSink::Clock::now())) {
                s->Connect();
            }
        }
        sinks.clear();
        lock.lock();
        wake_.wait_for(lock, std::chrono::milliseconds(500));
    }
}

}  // namespace orbilux
