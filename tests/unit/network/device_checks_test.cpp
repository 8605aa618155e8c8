// SPDX-License-Identifier: GPL-3.0-or-later
// The device checks' pace: each output's device is asked once when it is first watched, and then
// only every kDeviceCheckPeriod, not in every turn of the check thread.
#include "network/device_checks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "log/log.h"

namespace orbilux {
namespace {

class CountingNetwork final : public Network {
  public:
    OpenResult Open(const Destination&) override { return {}; }
    Reply HttpGet(const std::string&, uint16_t, const std::string&,
                  std::chrono::milliseconds) override {
        ++asked;
        return {true, R"({"ver":"0.14.4","name":"Kitchen","leds":{"count":60}})", ""};
    }
    std::atomic<int> asked{0};
};

// An output whose sending does not matter here: only its device is asked.
class QuietSink final : public StreamSink {
  public:
    using StreamSink::StreamSink;
    void ShowChannels(const ShownChannels&) override {}
    void BeginAllOff() override {}

  protected:
    void Connect() override {}
};

TEST(DeviceChecks, AskEachDeviceOnceAtFirstAndThenOnlyEveryPeriod) {
    auto network = std::make_shared<CountingNetwork>();
    Log log(LogLevel::Warn, [](std::string_view) {});
    NetworkOutputConfig config;
    config.protocol = NetProtocol::Ddp;
    config.host = "192.0.2.2";
    auto sink = std::make_shared<QuietSink>(config, std::make_shared<NetWake>(), log);
    DeviceChecks checks(network);
    checks.Watch({sink});
    for (int i = 0; i < 200 && sink->Device().answer != DeviceInfo::Answer::Answered; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(sink->Device().name, "Kitchen");
    // A second that a period of 30 ms (not 30 s) would fill with some 33 more requests.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    checks.Watch({sink});  // watched again: it keeps its turn
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    checks.Stop();
    EXPECT_EQ(network->asked.load(), 1);
}

}  // namespace
}  // namespace orbilux
