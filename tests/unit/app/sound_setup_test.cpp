// SPDX-License-Identifier: GPL-3.0-or-later
// The sound input of one run against a private PulseAudio server: --source wins over the saved
// source for this run, and --list-sources prints the server's sources with their control bytes
// escaped.
#include "app/sound_setup.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "analysis/spectrum.h"
#include "support/pulse_server.h"
#include "support/signals.h"

namespace orbilux {
namespace {

using namespace std::chrono_literals;

constexpr double kToneAHz = 1000.0;  // into sink a: bins 185, 186
constexpr double kToneBHz = 3000.0;  // into sink b: bins 557, 558

// The spectrum's peak bin of what the input hears now (4096-point FFT); 0 for silence or nothing
// readable yet.
int PeakBin(AudioInput& input) {
    Spectrum spectrum;
    std::vector<float> buf(Spectrum::kBinCount, 0.0f);
    if (spectrum.Read(input, buf.data()) < 8000) {
        return 0;
    }
    return static_cast<int>(std::max_element(buf.begin() + 1, buf.end()) - buf.begin());
}

bool Hears(AudioInput& input, double hz) {
    const int bin = static_cast<int>(hz * 4096.0 / kSampleRate);
    for (int i = 0; i < 100; ++i) {
        const int peak = PeakBin(input);
        if (peak == bin || peak == bin + 1) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

class SoundSetup : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Start()) << server_.LogText();
        ASSERT_GE(server_.LoadNullSink("a", "sink_properties=device.description=SinkA"), 0);
        ASSERT_GE(server_.LoadNullSink("b", "sink_properties=device.description=SinkB"), 0);
        // The setup speaks to the server libpulse finds, as the program does.
        ASSERT_EQ(setenv("PULSE_SERVER", server_.ServerAddress().c_str(), 1), 0);
    }
    void TearDown() override { unsetenv("PULSE_SERVER"); }

    test::PulseServer server_;
    Log log_{LogLevel::Warn, [](std::string_view) {}};
};

TEST_F(SoundSetup, SourceOptionWinsOverTheSavedSourceForThisRun) {
    auto tone_a = server_.Play(test::Sine(kToneAHz, -10.0, kSampleRate), "a");
    auto tone_b = server_.Play(test::Sine(kToneBHz, -10.0, kSampleRate), "b");
    ASSERT_TRUE(tone_a && tone_b);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string chosen;
        double heard;  // 0: not checked (the server's default)
    };
    const Case cases[] = {
        {"saved source", {}, "a.monitor", kToneAHz},
        {"--source", {"--source", "b.monitor"}, "b.monitor", kToneBHz},
        {"--source=", {"--source=b.monitor"}, "b.monitor", kToneBHz},
        {"empty --source: the default", {"--source="}, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandLine line = ParseCommandLine(c.args);
        ASSERT_EQ(line.action, CommandLine::Action::Run);
        std::string error;
        auto setup = SoundInputSetup::Make(line, log_, error);
        ASSERT_NE(setup, nullptr) << error;
        setup->Start("a.monitor");  // AudioSource of setting.dat
        EXPECT_EQ(setup->Choice().Chosen(), c.chosen);
        EXPECT_TRUE(setup->Choice().CanChoose());
        if (c.heard != 0) {
            EXPECT_TRUE(Hears(setup->Audio(), c.heard)) << PeakBin(setup->Audio());
        }
        setup->Stop();
    }
}

TEST_F(SoundSetup, ListedSourcesCannotSteerTheTerminal) {
    // Any local client may name a sink so; its monitor's description carries the bytes along.
    ASSERT_GE(server_.LoadNullSink(
                  "odd", "sink_properties=device.description='Odd\x1b[2J\x1b]0;title\x07Sink'"),
              0);
    std::ostringstream out;
    std::ostringstream err;
    const CommandLine line = ParseCommandLine({"--list-sources"});
    EXPECT_EQ(RunCommandLineAction(line, "/usr/bin/orbilux", out, err), 0) << err.str();
    const std::string text = out.str();
    EXPECT_NE(text.find("a.monitor\t"), std::string::npos) << text;
    EXPECT_NE(text.find("odd.monitor\t"), std::string::npos) << text;
    EXPECT_NE(text.find("Odd\\x1b[2J\\x1b]0;title\\x07Sink"), std::string::npos) << text;
    // Only the line ends and the tab between name and description are raw.
    EXPECT_EQ(std::count_if(text.begin(), text.end(),
                            [](char ch) {
                                const auto b = static_cast<unsigned char>(ch);
                                return (b < 0x20 && ch != '\n' && ch != '\t') || b == 0x7f;
                            }),
              0)
        << text;
}

// A FIFO given to --input is refused at once (main then ends with exit code 2), not waited on.
TEST_F(SoundSetup, InputThatIsNoRegularFileIsRefusedAtOnce) {
    const std::string fifo = "/tmp/orbilux-setup-" + std::to_string(getpid()) + ".wav";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string error;
    auto setup = SoundInputSetup::Make(ParseCommandLine({"--input", fifo}), log_, error);
    unlink(fifo.c_str());
    EXPECT_EQ(setup, nullptr);
    EXPECT_NE(error.find(fifo), std::string::npos) << error;
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
}

}  // namespace
}  // namespace orbilux
