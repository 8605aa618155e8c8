// SPDX-License-Identifier: GPL-3.0-or-later
// The timing check's click against a real PulseAudio server: heard at the sink's monitor once a
// second, each at the moment the backend said it would be, and silent once stopped.
#include "platform/linux/sound/pulse_click_sound.h"

#include <gtest/gtest.h>
#include <pulse/simple.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "support/pulse_server.h"
#include "support/wait_for.h"

namespace orbilux {
namespace {

using namespace std::chrono_literals;
using test_support::WaitFor;

// Steady-clock milliseconds, the scale on which recorded onsets are compared with the moments the
// backend reports.
uint64_t NowMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// Records a monitor in 5 ms pieces and keeps the moment each click began to be heard there.
class OnsetRecorder {
  public:
    OnsetRecorder(const std::string& address, const std::string& source) {
        const pa_sample_spec spec{PA_SAMPLE_S16NE, PulseClickSound::kRate, 1};
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        // 110 samples of 2 bytes ask the server for 220-byte fragments. Larger ones would arrive
        // later and blur the onset times, which are worked out from when a read returns.
        attr.fragsize = kPiece * sizeof(int16_t);
        int error = 0;
        simple_ = pa_simple_new(address.c_str(), "orbilux-test", PA_STREAM_RECORD, source.c_str(),
                                "onsets", &spec, nullptr, &attr, &error);
        // Without a connection no thread starts; Ok() then reports false and the destructor has
        // nothing to join or free.
        if (simple_ != nullptr) {
            thread_ = std::thread([this] { Run(); });
        }
    }
    ~OnsetRecorder() {
        // The order matters: Run() uses simple_ until it leaves its loop, so the thread is joined
        // before the connection is freed. The flag is seen only between reads, so the join can
        // wait for the current one.
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (simple_ != nullptr) {
            pa_simple_free(simple_);
        }
    }
    bool Ok() const { return simple_ != nullptr; }
    std::vector<uint64_t> Onsets() const {
        std::lock_guard lock(mutex_);
        return onsets_;
    }

  private:
    static constexpr size_t kPiece = 110;  // 5 ms
    void Run() {
        std::vector<int16_t> buf(kPiece);
        uint64_t quiet_since = 0;
        bool loud = false;
        int error = 0;
        while (!stop_ &&
               pa_simple_read(simple_, buf.data(), buf.size() * sizeof(int16_t), &error) == 0) {
            const uint64_t now = NowMs();
            for (size_t i = 0; i < buf.size(); ++i) {
                const bool l = std::abs(buf[i]) > 2000;
                // An onset needs a loud sample after more than 200 ms without a click, so the
                // swings inside one click count once.
                if (l && !loud && now - quiet_since > 200) {
                    std::lock_guard lock(mutex_);
                    // `now` is when the whole piece had arrived, so sample i is dated back by the
                    // samples from it to the end: about 5 ms for i = 0, and 0 ms after rounding
                    // for the last.
                    onsets_.push_back(now - (buf.size() - i) * 1000 / PulseClickSound::kRate);
                }
                if (!l && loud) {
                    quiet_since = now;
                }
                // A click swings through low values, so `loud` holds while the next sample is
                // non-zero. It can also drop mid-click, at a zero or a piece's end, but
                // quiet_since was set just before, and the 200 ms rule stops a second onset.
                loud = l || (loud && i + 1 < buf.size() && std::abs(buf[i + 1]) > 0);
            }
        }
    }
    pa_simple* simple_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<uint64_t> onsets_;
};

TEST(PulseClickSound, ShapeIsAClickAtTheStartOfEverySecond) {
    int peak = 0;
    for (uint64_t n = 0; n < PulseClickSound::kClickSamples; ++n) {
        peak = std::max(peak, std::abs(static_cast<int>(PulseClickSound::SampleAt(n))));
    }
    EXPECT_GT(peak, PulseClickSound::kClickPeak / 2);
    for (uint64_t n = PulseClickSound::kClickSamples; n < PulseClickSound::kPeriodSamples; ++n) {
        ASSERT_EQ(PulseClickSound::SampleAt(n), 0) << n;
    }
    // Sample numbers keep counting across seconds; five whole periods plus 7 must give the same
    // value as sample 7.
    EXPECT_EQ(PulseClickSound::SampleAt(5 * PulseClickSound::kPeriodSamples + 7),
              PulseClickSound::SampleAt(7));
}

TEST(PulseClickSound, HeardAtTheMonitorWhenItSaidAndSilentAfterStop) {
    test::PulseServer server;
    ASSERT_TRUE(server.Start()) << server.LogText();
    // Declared after the server so that it is destroyed first, while there is still a server to
    // read from.
    OnsetRecorder recorder(server.ServerAddress(), "null.monitor");
    ASSERT_TRUE(recorder.Ok());
    Log log(LogLevel::Warn, [](std::string_view) {});
    PulseClickSound clicks(log, server.ServerAddress());
    std::mutex mutex;
    std::vector<uint64_t> said;
    ASSERT_TRUE(clicks.Start("null.monitor", [&](uint64_t at) {
        std::lock_guard lock(mutex);
        said.push_back(at);
    }));
    // Four clicks a second apart span about 3 s; the rest of the 8 s is room for the streams to
    // start.
    ASSERT_TRUE(WaitFor([&] { return recorder.Onsets().size() >= 4; }, 8s));
    clicks.Stop();
    const size_t heard_at_stop = recorder.Onsets().size();
    std::vector<uint64_t> told;
    {
        std::lock_guard lock(mutex);
        told = said;
    }
    // Each heard click matches a click told of within 30 ms (the record pieces are 5 ms).
    int matched = 0;
    for (const uint64_t heard : recorder.Onsets()) {
        for (const uint64_t at : told) {
            // Adding to both sides avoids subtracting unsigned values, which would wrap. Heard
            // 1000 and told 1020 match, since 1030 >= 1020 and 1050 >= 1000.
            if (heard + 30 >= at && at + 30 >= heard) {
                ++matched;
                std::printf("click heard %lld ms from when it was told\n",
                            static_cast<long long>(heard) - static_cast<long long>(at));
                break;
            }
        }
    }
    // At least four clicks were heard, so one of four may go unmatched.
    EXPECT_GE(matched, 3);
    // A second apart.
    const std::vector<uint64_t> onsets = recorder.Onsets();
    for (size_t i = 1; i < onsets.size(); ++i) {
        EXPECT_NEAR(static_cast<double>(onsets[i] - onsets[i - 1]), 1000.0, 30.0);
    }
    // Longer than one period, so a click still playing after Stop would add an onset.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(recorder.Onsets().size(), heard_at_stop);  // Stop is silence
}

}  // namespace
}  // namespace orbilux
