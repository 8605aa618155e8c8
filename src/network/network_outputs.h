// Every network output of network.dat as one sink on the engine's list. Bad and disabled entries,
// and entries past the bounds on the list (model/network_output.h), stay in the list with their
// state, so the dialog shows them. A helper thread of its own ("orbilux-net") starts the connect
// steps (each on a thread of its own, so that one slow name or daemon delays no other output and
// no exit) and sleeps until a step ends, a list comes or a retry is due. Outputs to one
// destination share one socket. A test lights each channel in turn for half a second on a list
// of its own (the dialog's rows, saved or not); while it runs, the running outputs that are not
// on it send nothing, so that a changed row and its saved self do not fight over one device.
// The devices behind the outputs are asked what they are (DeviceChecks).
//
// Threads: Show and AllOff from the engine (engine mutex held); Apply, StartTest, StopTest and
// Reports from the user-interface thread; Status, TestChannel and LitColors from any thread.
// `mutex_` guards `outputs_`, `test_outputs_`, the test members and `lit_colors_`; the helper
// thread takes it only to copy the lists. Each sink guards its own connection; `wake_` has its
// own mutex, never held with `mutex_`.
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "network/device_checks.h"
#include "network/e131_packet.h"
#include "network/net_sinks.h"
#include "network/network_light_sink.h"
#include "network/shared_sockets.h"
#include "seams/dmx_daemon.h"
#include "seams/network.h"

namespace orbilux {

inline constexpr uint64_t kTestCyclesPerChannel = 10;  // half a second at 20 cycles a second

class NetworkOutputs final : public LightSink {
  public:
    // The seams are shared with the connect steps, which may outlive the outputs.
    NetworkOutputs(std::shared_ptr<Network> network, std::shared_ptr<DmxDaemon> daemon,
                   const Cid& cid, Log& log);
    // Returns at once: connect steps still running are left to end on their own.
    ~NetworkOutputs() override;
    NetworkOutputs(const NetworkOutputs&) = delete;
    NetworkOutputs& operator=(const NetworkOutputs&) = delete;

    // The new list, at once. An output whose entry is unchanged keeps running; a removed or
    // changed one is switched dark first. Logs one line for each bad entry (one for all the
    // entries past the bound on outputs).
    void Apply(const std::vector<NetworkOutputConfig>& configs);
    std::vector<NetworkOutputReport> Reports() const;
    // Tests the running list.
    void StartTest();
    // Tests `configs` instead of the running list (their bad and disabled entries left out) and
    // returns how many it lights. An entry equal to a running one tests through its sink.
    [[nodiscard]] int StartTest(const std::vector<NetworkOutputConfig>& configs);
    // Ends a test, running or over: its own outputs are switched dark and dropped.
    void StopTest();
    bool Testing() const;
    // The channel the test lights now, 1..18; 0 when none is lit.
    int TestChannel() const;
    // The lit colours of the last frame shown (LightFrame::lit_colors).
    std::array<uint32_t, kChannelCount> LitColors() const;

    const Cid& SenderCid() const { return cid_; }

    std::string Name() const override { return "network"; }
    void Show(const LightFrame& frame) override;
    void AllOff() override;
    SinkStatus Status() const override;

  private:
    struct Output {
        NetworkOutputConfig config;
        ConfigProblem problem = ConfigProblem::None;
        std::shared_ptr<NetworkLightSink> sink;  // null when disabled or bad
    };
    void HelperLoop();

    const std::shared_ptr<Network> network_;
    const std::shared_ptr<DmxDaemon> daemon_;
    const Cid cid_;
    Log& log_;
    const std::shared_ptr<SocketPool> sockets_ = std::make_shared<SocketPool>();
    const std::shared_ptr<OlaLinks> ola_links_ = std::make_shared<OlaLinks>();
    const std::shared_ptr<NetWake> wake_ = std::make_shared<NetWake>();
    DeviceChecks checks_{network_};

    mutable std::mutex mutex_;
    std::vector<Output> outputs_;       // guarded by mutex_
    std::vector<Output> test_outputs_;  // guarded by mutex_; empty: the test lights outputs_
    bool test_pending_ = false;         // guarded by mutex_
    bool testing_ = false;              // guarded by mutex_
    uint64_t test_start_ = 0;           // guarded by mutex_
    int test_channel_ = 0;              // guarded by mutex_; 1..18 while testing
    std::array<uint32_t, kChannelCount> lit_colors_{};  // guarded by mutex_
    std::thread helper_;                                // last: started when everything else exists
};

}  // namespace orbilux
