// SPDX-License-Identifier: GPL-3.0-or-later
// Asks the device behind each output what it is, by its protocol's device check (net_sinks.h: a
// DDP output's host over WLED's JSON API, an Art-Net output's node by a unicast ArtPoll). At start,
// after a change and every kDeviceCheckPeriod, on a thread of its own ("orbilux-check") that sleeps
// until a check is due, never on the analysis cycle. A check blocks for at most its timeout (a name
// lookup may take longer), so nobody waits for the thread: it is detached and keeps what it uses
// alive, and an exit leaves it to end on its own; after Stop it only lets go of the sink it was
// asking for.
//
// Threads: Watch and Stop from the user-interface thread (the thread is made by the first Watch
// with an output to check) (NetworkOutputs::Apply and its end),
// the checks on the check thread. `Shared::mutex` guards the targets and `stop`; it is never
// held during a check nor with a sink's mutex.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "network/device_questions.h"
#include "network/stream_sink.h"
#include "seams/network.h"

namespace orbilux {

inline constexpr std::chrono::seconds kDeviceCheckPeriod{30};

// Whether the protocol's devices can be asked what they are.
bool HasDeviceCheck(NetProtocol protocol);
// Asks the device of `config` (blocking, at most the check's timeout after the name lookup);
// none for a protocol without a check.
std::optional<DeviceInfo> CheckDevice(Network& network, const NetworkOutputConfig& config);

class DeviceChecks {
  public:
    explicit DeviceChecks(std::shared_ptr<Network> network);
    ~DeviceChecks();  // Stop
    DeviceChecks(const DeviceChecks&) = delete;
    DeviceChecks& operator=(const DeviceChecks&) = delete;

    // The outputs to check from now on: a sink not watched before is checked at once, the
    // others keep their turn.
    void Watch(const std::vector<std::shared_ptr<StreamSink>>& sinks);
    void Stop();

  private:
    using Clock = std::chrono::steady_clock;
    struct Target {
        std::weak_ptr<StreamSink> sink;
        const StreamSink* id = nullptr;  // to match a target across Watch calls
        Clock::time_point due;
    };
    struct Shared {
        std::mutex mutex;
        std::condition_variable cv;
        std::vector<Target> targets;  // guarded by mutex
        bool stop = false;            // guarded by mutex
    };
    static void Loop(const std::shared_ptr<Shared>& shared, const std::shared_ptr<Network>& net);
    void StartThread();

    const std::shared_ptr<Network> network_;
    const std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    bool started_ = false;  // the user-interface thread's: the thread runs (made at the first
                            // output that has a check)
};

}  // namespace orbilux
