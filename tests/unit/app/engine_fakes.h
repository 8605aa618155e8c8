// SPDX-License-Identifier: GPL-3.0-or-later
// An engine with the fakes behind its seams, for driving it cycle by cycle.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/engine.h"
#include "log/log.h"
#include "outputs/beat_lamp_sink.h"
#include "outputs/lpt_sink.h"
#include "outputs/usb_sink.h"
#include "platform/linux/files/linux_file_system.h"
#include "support/fake_audio_input.h"
#include "support/fake_autostart.h"
#include "support/fake_io_ports.h"
#include "support/fake_key_state.h"
#include "support/fake_lock_keys.h"
#include "support/fake_random_source.h"
#include "support/fake_sound_input.h"
#include "support/fake_window_host.h"
#include "support/simulated_controller.h"

namespace orbilux::testing {

// A fresh working folder that doubles as the program folder; removed afterwards.
class TempFolder {
  public:
    TempFolder() {
        char tmpl[] = "/tmp/orbilux-engine-XXXXXX";
        path = mkdtemp(tmpl);
        old = std::filesystem::current_path();
        std::filesystem::current_path(path);
    }
    ~TempFolder() {
        std::filesystem::current_path(old);
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path + "/" + name, std::ios::binary) << bytes;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(path + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool Exists(const std::string& name) const {
        return std::filesystem::exists(path + "/" + name);
    }
    std::string path;
    std::filesystem::path old;
};

// A sink that keeps what it was shown: how many frames, the newest, and the strongest spectrum
// bin of each (the kept frame without its spectrum, to stay small). Show on the worker, the rest on
// the test's thread; `mutex_` guards all.
class RecordingSink final : public LightSink {
  public:
    std::string Name() const override { return "recording"; }
    void Show(const LightFrame& frame) override {
        const auto& spectrum = frame.analysis.spectrum;
        const auto peak = std::max_element(spectrum.begin(), spectrum.end());
        std::lock_guard lock(mutex_);
        last_ = frame;
        last_.analysis.spectrum = {};
        last_.analysis.earlier_spectrum = {};
        last_peak_bin_ = peak == spectrum.end() ? -1 : static_cast<int>(peak - spectrum.begin());
        last_spectrum_size_ = spectrum.size();
        last_earlier_size_ = frame.analysis.earlier_spectrum.size();
        ++shows_;
    }
    void AllOff() override {}
    SinkStatus Status() const override { return {SinkState::Working, {}}; }
    bool WantsEarlierAnalysis() const override { return wants_earlier; }
    bool wants_earlier = false;  // set before the engine runs
    size_t LastEarlierSize() const {
        std::lock_guard lock(mutex_);
        return last_earlier_size_;
    }
    int Shows() const {
        std::lock_guard lock(mutex_);
        return shows_;
    }
    LightFrame Last() const {  // its spectrum left empty
        std::lock_guard lock(mutex_);
        return last_;
    }
    int LastPeakBin() const {
        std::lock_guard lock(mutex_);
        return last_peak_bin_;
    }
    size_t LastSpectrumSize() const {
        std::lock_guard lock(mutex_);
        return last_spectrum_size_;
    }

  private:
    mutable std::mutex mutex_;
    int shows_ = 0;
    LightFrame last_;
    int last_peak_bin_ = -1;
    size_t last_spectrum_size_ = 0;
    size_t last_earlier_size_ = 0;
};

// Everything an engine needs, built afresh per test.
struct Rig {
    // Silence until a test plays a tone; each cycle's read finds the sound 50 ms later.
    test::FakeAudioInput audio{std::vector<int16_t>(kSampleRate, 0), test::kSamplesPerCycle};
    // The controller every test finds with VID = $1234 and PID = 42 in setting.dat.
    SimulatedController device{HidDeviceInfo{"/dev/hidraw-sim", 0x1234, 42, 1}};
    test::RecordingPorts ports;
    test::FakeLockKeys lock_keys;
    test::ScriptedKeys keys;
    test::FakeWindows windows;
    test::FakeDialogs dialogs;
    test::FakeAutostart autostart;
    test::ScriptedRandom random;
    test::FakeSoundInput sound_choice;
    std::vector<std::string> log_lines;
    Log log{LogLevel::Debug, [this](std::string_view line) { log_lines.emplace_back(line); }};
    LinuxFileSystem files{log};         // the real files, in the test's own folder
    FileSystem* other_files = nullptr;  // set before Make: the engine's files instead of `files`
    ControlBoard board;
    IndicatorCanvas canvas;
    BeatLamps keyboard{lock_keys};
    BeatLampSink keyboard_sink{keyboard, board, ""};
    UsbSink usb{device, board, log};
    LptSink lpt{ports, board, ""};
    // Other keyboard lamps than the in-memory lock keys (the LED class on a folder tree), set
    // before Make; shown first, in the keyboard sink's place.
    BeatLamps* other_keyboard = nullptr;
    std::unique_ptr<BeatLampSink> other_keyboard_sink;
    std::vector<LightSink*> extra_sinks;  // shown after the three of every program, in this order
    NetworkSetup* network_lights = nullptr;
    OutputClock* clock = nullptr;     // the sinks' clock, when the test shows them through one
    HoldBack* hold_back = nullptr;    // set before Make
    LightSink* indicators = nullptr;  // set before Make: the window's indicators as a light
    // Set before Make: the three sinks of every program through `clock`, as the program has them.
    bool every_sink_on_clock = false;
    uint64_t now_ms = 1000;  // the frames' clock, moved by the test
    // Set before Make: the frames' clock is the steady clock, as the capture's (not now_ms).
    bool steady_frames = false;
    int quits = 0;
    // What the engine asked to run on the user-interface thread, for RunUiWakes (the test's own
    // thread stands for that thread); filled from any thread.
    std::mutex ui_wakes_mutex;
    std::vector<std::function<void()>> ui_wakes;  // guarded by ui_wakes_mutex
    std::unique_ptr<Engine> engine;

    void Make(const std::string& folder, AudioInput* input = nullptr,
              KeyState* key_state = nullptr) {
        if (other_keyboard != nullptr) {
            other_keyboard_sink = std::make_unique<BeatLampSink>(*other_keyboard, board, "");
        }
        std::vector<LightSink*> sinks{
            other_keyboard_sink ? other_keyboard_sink.get() : &keyboard_sink, &usb, &lpt};
        if (clock != nullptr && every_sink_on_clock) {
            for (LightSink*& sink : sinks) {
                sink = &clock->Add(*sink);
            }
        }
        sinks.insert(sinks.end(), extra_sinks.begin(), extra_sinks.end());
        engine = std::make_unique<Engine>(
            Seams{.audio = input != nullptr ? *input : audio,
                  .keys = key_state != nullptr ? *key_state : keys,
                  .windows = windows,
                  .dialogs = dialogs,
                  .autostart = autostart,
                  .random = random,
                  .files = other_files != nullptr ? *other_files : files,
                  .log = log,
                  .run_on_ui =
                      [this](std::function<void()> fn) {
                          std::lock_guard lock(ui_wakes_mutex);
                          ui_wakes.push_back(std::move(fn));
                      },
                  .start_poll_timer = nullptr,
                  .quit = [this] { ++quits; },
                  .sound_choice = &sound_choice,
                  .monotonic_ms = [this] { return steady_frames ? SteadyMilliseconds() : now_ms; }},
            Outputs{.usb = usb,
                    .keyboard = other_keyboard != nullptr ? *other_keyboard : keyboard,
                    .sinks = std::move(sinks),
                    .network_lights = network_lights,
                    .clock = clock,
                    .hold_back = hold_back,
                    .indicators = indicators},
            board, canvas, folder);
    }
    // Each cycle, then until the USB and keyboard sinks' threads have written its frame, so a
    // test sees the controller and the locks as the cycle left it.
    void Cycles(int n) {
        for (int i = 0; i < n; ++i) {
            engine->RunCycle();
            usb.WaitIdle();
            (other_keyboard_sink ? *other_keyboard_sink : keyboard_sink).WaitIdle();
        }
    }
    // Runs what was asked of the user-interface thread so far; the number run.
    int RunUiWakes() {
        std::vector<std::function<void()>> wakes;
        {
            std::lock_guard lock(ui_wakes_mutex);
            wakes.swap(ui_wakes);
        }
        for (const auto& fn : wakes) {
            fn();
        }
        return static_cast<int>(wakes.size());
    }
};

}  // namespace orbilux::testing
