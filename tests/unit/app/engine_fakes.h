// Fakes behind the engine's seams for driving it cycle by cycle.
#pragma once

#include <unistd.h>

#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/engine.h"
#include "outputs/keyboard_sink.h"
#include "outputs/lpt_sink.h"
#include "outputs/usb_sink.h"
#include "support/simulated_controller.h"

namespace orbilux::testing {

// A sine (or silence, or nothing at all) as the most recent samples.
class ToneAudio final : public AudioInput {
  public:
    void Start(const std::string& source) override {
        started_source = source;
        ++starts;
    }
    bool LatestSamples(int16_t* dst, size_t count) override {
        if (!available) {
            return false;
        }
        for (size_t i = 0; i < count; ++i) {
            const double t = static_cast<double>(phase_ + i) / kSampleRate;
            dst[i] =
                static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * frequency * t)));
        }
        phase_ += 1102;  // about 50 ms later next time
        return true;
    }
    bool available = true;
    std::string started_source;
    int starts = 0;
    double frequency = 440.0;
    double amplitude = 0.0;  // 0 = silence; 32767 * 10^(dB/20) * sqrt(2) for an RMS level

  private:
    size_t phase_ = 0;
};

class RecordingPorts final : public IoPorts {
  public:
    void Write(uint16_t port, uint8_t value) override {
        std::lock_guard lock(m);
        writes.emplace_back(port, value);
    }
    std::vector<std::pair<uint16_t, uint8_t>> Writes() {
        std::lock_guard lock(m);
        return writes;
    }
    std::mutex m;
    std::vector<std::pair<uint16_t, uint8_t>> writes;
};

class MemoryLockKeys final : public LockKeys {
  public:
    int State(LockKey k) override {
        std::lock_guard lock(m);
        return state[static_cast<int>(k)];
    }
    void Toggle(LockKey k) override {
        std::lock_guard lock(m);
        state[static_cast<int>(k)] ^= 1;
        ++toggles;
    }
    std::mutex m;
    std::array<int, 3> state{};
    int toggles = 0;
};

class ScriptedKeys final : public KeyState {
  public:
    bool IsDown(HotKey k) override { return down[static_cast<int>(k)].load(); }
    void Press(std::initializer_list<HotKey> keys) {
        for (HotKey k : keys) {
            down[static_cast<int>(k)] = true;
        }
    }
    void ReleaseAll() {
        for (auto& d : down) {
            d = false;
        }
    }
    std::array<std::atomic<bool>, 5> down{};
};

class FakeWindows final : public WindowHost {
  public:
    void ShowMain() override { visible = true; }
    void HideMain() override { visible = false; }
    bool MainVisible() const override { return visible; }
    void SetMainClientWidth(int w) override { width = w; }
    int MainClientWidth() const override { return width; }
    Point MainPosition() const override { return position; }
    void PlaceMain(Point p) override { position = p; }
    void OpenInfoWindow(int id, const std::string& title, const std::string& file) override {
        opened.push_back({id, title, file});
    }
    void CloseInfoWindow(int id) override { closed.push_back(id); }
    void PopupMenu() override { ++popups; }
    void RebuildMenu() override { ++rebuilds; }
    struct Opened {
        int id;
        std::string title;
        std::string file;
    };
    bool visible = true;
    int width = 180;
    Point position{};
    std::vector<Opened> opened;
    std::vector<int> closed;
    int popups = 0;
    int rebuilds = 0;
};

class FakeDialogs final : public Dialogs {
  public:
    std::optional<unsigned> PickColor(unsigned) override { return color; }
    std::optional<std::string> OpenFile(const std::string&, const std::string& f) override {
        last_filter = f;
        return file;
    }
    void ShowError(const std::string& title, const std::string& text) override {
        std::unique_lock lock(m);
        errors.push_back(title + "|" + text);
        cv.notify_all();
        cv.wait(lock, [&] { return !hold_errors; });
    }
    void ShowWarning(const std::string&, const std::string&) override {}
    void Release() {
        std::lock_guard lock(m);
        hold_errors = false;
        cv.notify_all();
    }
    size_t ErrorCount() {
        std::lock_guard lock(m);
        return errors.size();
    }
    std::optional<unsigned> color;
    std::optional<std::string> file;
    std::string last_filter;
    std::mutex m;
    std::condition_variable cv;
    bool hold_errors = false;
    std::vector<std::string> errors;
};

class FakeAutostart final : public Autostart {
  public:
    void Set(bool on) override { calls.push_back(on); }
    std::vector<bool> calls;
};

// Whole numbers from a script, then zeros.
class ScriptedRandom final : public RandomSource {
  public:
    int Next(int n) override {
        if (script.empty()) {
            return 0;
        }
        const int v = script.front();
        script.pop_front();
        return std::min(v, n);
    }
    std::deque<int> script;
};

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

// Everything an engine needs, built afresh per test.
struct Rig {
    ToneAudio audio;
    // The controller every test finds with VID = $1234 and PID = 42 in setting.dat.
    SimulatedController device{HidDeviceInfo{"/dev/hidraw-sim", 0x1234, 42, 1}};
    RecordingPorts ports;
    MemoryLockKeys lock_keys;
    ScriptedKeys keys;
    FakeWindows windows;
    FakeDialogs dialogs;
    FakeAutostart autostart;
    ScriptedRandom random;
    std::vector<std::string> log_lines;
    Log log{LogLevel::Debug, [this](std::string_view line) { log_lines.emplace_back(line); }};
    ControlBoard board;
    IndicatorCanvas canvas;
    KeyboardLeds keyboard{lock_keys};
    KeyboardSink keyboard_sink{keyboard, board, ""};
    UsbSink usb{device, board, log};
    LptSink lpt{ports, board, ""};
    int quits = 0;
    std::unique_ptr<Engine> engine;

    void Make(const std::string& folder, AudioInput* input = nullptr,
              KeyState* key_state = nullptr) {
        engine = std::make_unique<Engine>(
            Seams{
                .audio = input != nullptr ? *input : audio,
                .keys = key_state != nullptr ? *key_state : keys,
                .windows = windows,
                .dialogs = dialogs,
                .autostart = autostart,
                .random = random,
                .log = log,
                .post_to_ui = [](std::function<void()> fn) { std::thread(std::move(fn)).detach(); },
                .start_poll_timer = nullptr,
                .quit = [this] { ++quits; }},
            Outputs{.usb = usb, .keyboard = keyboard, .sinks = {&keyboard_sink, &usb, &lpt}}, board,
            canvas, folder);
    }
    void Cycles(int n) {
        for (int i = 0; i < n; ++i) {
            engine->RunCycle();
        }
    }
};

}  // namespace orbilux::testing
