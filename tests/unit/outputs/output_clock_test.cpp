// SPDX-License-Identifier: GPL-3.0-or-later
// Sinks held back by the output clock, on a clock the test drives: each frame reaches its sink
// its hold-back after it was shown, in order; a sink without one gets it at once; the all-off
// comes after the clock has stopped and nothing follows it.
#include "outputs/output_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "support/wait_for.h"

namespace orbilux {
namespace {

// Keeps the cycles it was shown and whether AllOff came, in order ("c<n>", "off").
class RecordingSink final : public LightSink {
  public:
    std::string Name() const override { return "recording"; }
    void Show(const LightFrame& frame) override {
        std::lock_guard lock(mutex_);
        seen_.push_back("c" + std::to_string(frame.cycle) + ":" +
                        std::to_string(frame.analysis.spectrum.size()));
    }
    void AllOff() override {
        std::lock_guard lock(mutex_);
        seen_.push_back("off");
    }
    SinkStatus Status() const override { return {SinkState::Working, {}}; }
    std::vector<std::string> Seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> seen_;
};

TEST(OutputClock, EachFrameReachesItsSinkItsHoldBackLaterInOrder) {
    using Steady = std::chrono::steady_clock;
    std::atomic<int64_t> now_ms{0};
    OutputClock clock([&now_ms] { return Steady::time_point(std::chrono::milliseconds(now_ms)); });
    RecordingSink late_inner, at_once_inner;
    LightSink& late = clock.Add(late_inner, 120);
    LightSink& at_once = clock.Add(at_once_inner, 0);
    EXPECT_EQ(late.Name(), "recording");

    auto show = [&](uint64_t cycle) {
        LightFrame f;
        f.cycle = cycle;
        f.analysis.spectrum.assign(2048, 0.5f);  // the frame's own copy travels with it
        late.Show(f);
        at_once.Show(f);
    };
    auto to = [&](int64_t ms) {
        now_ms = ms;
        clock.Moved();
    };
    show(1);
    to(50);
    show(2);
    to(100);
    show(3);
    EXPECT_EQ(at_once_inner.Seen(), (std::vector<std::string>{"c1:2048", "c2:2048", "c3:2048"}));
    to(119);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_TRUE(late_inner.Seen().empty()) << "nothing before its hold-back";
    to(120);
    EXPECT_TRUE(test_support::WaitFor([&] { return late_inner.Seen().size() == 1; }));
    to(220);
    EXPECT_TRUE(test_support::WaitFor([&] { return late_inner.Seen().size() == 3; }));
    EXPECT_EQ(late_inner.Seen(), (std::vector<std::string>{"c1:2048", "c2:2048", "c3:2048"}));

    // At the end: the clock stops, frames still waiting are dropped, the all-off is last.
    show(4);
    late.AllOff();
    at_once.AllOff();
    show(5);
    to(10000);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(late_inner.Seen().back(), "off");
    EXPECT_EQ(late_inner.Seen().size(), 4u);
    EXPECT_EQ(at_once_inner.Seen().back(), "off");
}

}  // namespace
}  // namespace orbilux
