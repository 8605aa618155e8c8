// The common part of every network output: its entry, its state with one log line per change,
// the connect step that the outputs' helper thread runs (resolving a name, reaching olad) and
// the pace of sending: a frame when the slots change, else a keep-alive every half second.
//
// Threads: Show and AllOff come from the engine's threads (the engine mutex held); Connect and
// WantsConnect from the helper thread of NetworkOutputs; State and Status from any thread.
// `mutex_` guards the connection (in the derived class) and `state_`; the pace members are the
// calling engine thread's only.
#pragma once

#include <chrono>
#include <mutex>
#include <string>

#include "log/log.h"
#include "model/network_output.h"
#include "outputs/light_sink.h"

namespace orbilux {

inline constexpr uint64_t kKeepAliveCycles = 10;  // about 0.5 s; receivers give up after 2.5 s
inline constexpr std::chrono::seconds kRetryPeriod{3};  // name lookups and olad, when they failed

class NetworkLightSink : public LightSink {
  public:
    using Clock = std::chrono::steady_clock;
    NetworkLightSink(NetworkOutputConfig config, Log& log);

    const NetworkOutputConfig& Config() const { return config_; }
    std::string Name() const override;
    SinkStatus Status() const override;
    NetState State() const;

    // Whether the helper thread should run Connect now (never connected, or a retry is due).
    bool WantsConnect(Clock::time_point now) const;
    // Blocking: resolve and open, or reach the daemon. Helper thread only.
    virtual void Connect() = 0;

  protected:
    // Takes `mutex_` held: the new state, logged when it changed.
    void SetStateLocked(NetState state, const std::string& detail = {});
    // The engine thread's pacing: true when `changed` or a keep-alive is due at `cycle`.
    bool Due(bool changed, uint64_t cycle);

    const NetworkOutputConfig config_;
    Log& log_;
    mutable std::mutex mutex_;
    NetState state_ = NetState::Connecting;  // guarded by mutex_
    bool connected_ = false;                 // guarded by mutex_
    Clock::time_point retry_at_{};           // guarded by mutex_

  private:
    bool sent_once_ = false;
    uint64_t last_sent_cycle_ = 0;
};

}  // namespace orbilux
