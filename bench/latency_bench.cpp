// SPDX-License-Identifier: GPL-3.0-or-later
// Sound to light: tone bursts played into a private PulseAudio server, heard by the program's own
// capture and engine (worker thread, Auto mode, the Default preset's settings), and the time
// from each burst's first sample reaching the null sink to the first USB report that lights the
// burst's channel on a simulated controller. Both times are read from one clock (steady_clock).
// Also the cycle rate in sound, in silence and with no sound server at all.
//
// Every sink is shown through the output clock, as in the program, and the run is made once for
// each hold-back by hand (LightDelay), 0, 150 and 500 ms unless others are given: the latency a
// hold-back adds is its run's median less the median of the run without one. Each run also gives
// the program's measured capture-to-frame time (the hold-back's own meter), and the run with
// LightDelay 0 the analysis's rise: its median less that part. A hold-back written "aN" is Auto
// with speakers that the server says play N ms late (through the seam): the first lit report
// should then come N ms after the onset.
//
//     latency_bench [bursts] [fragment samples] [hold-backs, comma-separated: ms or aN]
//
// A burst: 400 Hz at -6 dBFS (peak half of full scale) for 300 ms; between bursts 1.2 to 1.7 s
// of silence, a random length, so onsets fall on every phase of the cycle. 400 Hz is in band 8,
// channel 9, routed to pin 9.
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "outputs/hold_back.h"
#include "outputs/output_clock.h"
#include "platform/linux/sound/pulse_audio_input.h"
#include "support/pulse_server.h"
#include "unit/app/engine_fakes.h"

namespace orbilux {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kPin = 9;               // channel 9, routed to pin 9
constexpr double kFrequency = 400.0;  // Hz: bins 74..75, band 8
constexpr double kAmplitude = 16384;  // -6 dBFS peak
constexpr int kBurstMs = 300;         // long enough for any mode to light the channel
constexpr int kChunk = 221;           // samples per playback write, 10 ms
constexpr uint32_t kPlayQueue = 441;  // playback queue, 20 ms: onsets reach the sink soon

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The setting and preset files as a new user's would be after start-up (Default preset, Auto
// mode), with the simulated controller's ids; the effect is "All off", so in silence nothing
// lights.
void WriteFiles(const testing::TempFolder& dir) {
    std::string settings = "VID = $1234\r\nPID = 42\r\nAudioSource = null.monitor\r\n";
    for (int n = 1; n <= 18; ++n) {
        settings += "OUT" + std::to_string(n) + " = " + std::to_string(n) + "\r\n";
    }
    settings += "Preset = bench\r\nLanguage = English\r\n";
    dir.Write("setting.dat", settings);
    dir.Write("bench.patt",
              "Bright = 11\r\nStep = 40\r\nLevel = 35\r\nARU = 35\r\nEFFECT CMU = 2\r\n"
              "EFFECT SDU = 0\r\nEFFECT FILE = effect.sdu\r\nEFFECT DELAY = 2\r\n");
    std::ifstream in(ORBILUX_SOURCE_DIR "/data/effect.sdu", std::ios::binary);
    std::stringstream effects;
    effects << in.rdbuf();
    dir.Write("effect.sdu", effects.str());
}

// Lit moments of the pin, as reports reach the controller (the worker's thread).
class PinWatch {
  public:
    explicit PinWatch(SimulatedController& device) : device_(device) {}
    void OnReport() {
        const DecodedState s = device_.State();
        device_.ClearReports();
        const bool lit = s.pins[kPin - 1] != 0;
        std::lock_guard lock(mutex_);
        if (lit && !lit_) {
            times_.push_back(Clock::now());
        }
        lit_ = lit;
    }
    std::vector<Clock::time_point> Times() {
        std::lock_guard lock(mutex_);
        return times_;
    }

  private:
    SimulatedController& device_;
    std::mutex mutex_;
    bool lit_ = false;
    std::vector<Clock::time_point> times_;
};

// Plays silence and bursts into the null sink; returns each burst's onset time at the sink.
std::vector<Clock::time_point> PlayBursts(const std::string& server, int bursts) {
    const pa_sample_spec spec{PA_SAMPLE_S16NE, static_cast<uint32_t>(kSampleRate), 1};
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = kPlayQueue * sizeof(int16_t);
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(-1);
    int error = 0;
    pa_simple* s = pa_simple_new(server.c_str(), "latency-bench", PA_STREAM_PLAYBACK, "null",
                                 "bursts", &spec, nullptr, &attr, &error);
    if (s == nullptr) {
        std::fprintf(stderr, "playback: %s\n", pa_strerror(error));
        return {};
    }
    std::mt19937 random(7);
    std::uniform_int_distribution<int> gap_samples(kSampleRate * 12 / 10, kSampleRate * 17 / 10);
    std::vector<int16_t> silence(kChunk, 0);
    std::vector<Clock::time_point> onsets;
    auto write = [&](const int16_t* data, size_t n) {
        return pa_simple_write(s, data, n * sizeof(int16_t), &error) >= 0;
    };
    for (int b = 0; b < bursts; ++b) {
        for (int left = gap_samples(random); left > 0; left -= kChunk) {
            if (!write(silence.data(), static_cast<size_t>(std::min(left, kChunk)))) {
                return onsets;
            }
        }
        const int total = kSampleRate * kBurstMs / 1000;
        std::vector<int16_t> chunk(kChunk);
        for (int start = 0; start < total; start += kChunk) {
            const int n = std::min(kChunk, total - start);
            for (int i = 0; i < n; ++i) {
                chunk[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(
                    kAmplitude * std::sin(2 * M_PI * kFrequency * (start + i) / kSampleRate)));
            }
            if (!write(chunk.data(), static_cast<size_t>(n))) {
                return onsets;
            }
            if (start == 0) {
                // The last sample written is heard `latency` from now; the first, n before it.
                const pa_usec_t latency = pa_simple_get_latency(s, &error);
                onsets.push_back(Clock::now() + std::chrono::microseconds(latency) -
                                 std::chrono::microseconds(int64_t{n} * 1000000 / kSampleRate));
            }
        }
    }
    // A last stretch of silence so the final burst is heard out.
    for (int i = 0; i < 100; ++i) {
        (void)write(silence.data(), silence.size());
    }
    pa_simple_drain(s, &error);
    pa_simple_free(s);
    return onsets;
}

// Listens on the null sink's monitor in 10 ms reads, as a second recorder beside the program's
// capture, and stamps when each burst's first sample was there: the moment the sound is at the
// monitor, which the speakers' latency counts from (the sink's estimate of the onset above leans
// on the latency the server reports for the playback stream).
class MonitorOnsets {
  public:
    explicit MonitorOnsets(const std::string& server) {
        const pa_sample_spec spec{PA_SAMPLE_S16NE, static_cast<uint32_t>(kSampleRate), 1};
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.fragsize = kChunk * sizeof(int16_t);
        int error = 0;
        s_ = pa_simple_new(server.c_str(), "latency-bench", PA_STREAM_RECORD, "null.monitor",
                           "onsets", &spec, nullptr, &attr, &error);
        if (s_ == nullptr) {
            std::fprintf(stderr, "monitor: %s\n", pa_strerror(error));
            return;
        }
        thread_ = std::thread([this] { Listen(); });
    }
    ~MonitorOnsets() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (s_ != nullptr) {
            pa_simple_free(s_);
        }
    }
    std::vector<Clock::time_point> Times() {
        std::lock_guard lock(mutex_);
        return times_;
    }

  private:
    void Listen() {
        std::vector<int16_t> chunk(kChunk);
        int quiet = 0;  // chunks in a row without the tone
        int error = 0;
        while (!stop_ &&
               pa_simple_read(s_, chunk.data(), chunk.size() * sizeof(int16_t), &error) >= 0) {
            const Clock::time_point now = Clock::now();
            const auto first = std::find_if(chunk.begin(), chunk.end(),
                                            [](int16_t v) { return std::abs(v) > 1000; });
            if (first == chunk.end()) {
                ++quiet;
                continue;
            }
            if (quiet >= 50) {  // half a second of silence before: an onset
                // The read returns as the chunk's last sample arrives.
                const auto after = static_cast<int64_t>(chunk.end() - first);
                std::lock_guard lock(mutex_);
                times_.push_back(now - std::chrono::microseconds(after * 1000000 / kSampleRate));
            }
            quiet = 0;
        }
    }

    pa_simple* s_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<Clock::time_point> times_;  // mutex_
};

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const double at = p * static_cast<double>(v.size() - 1);
    const size_t lo = static_cast<size_t>(std::floor(at));
    const size_t hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (v[hi] - v[lo]) * (at - static_cast<double>(lo));
}

uint64_t Cycles(Engine& e) {
    return e.WithLock([](EngineState& s) { return s.cycle; });
}

// Voluntary context switches (the thread slept and was woken) of this process's threads named
// `name`.
long WakeUps(const std::string& name) {
    long total = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string n;
        std::getline(comm, n);
        if (n != name) {
            continue;
        }
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
                total += std::stol(line.substr(line.find(':') + 1));
            }
        }
    }
    return total;
}

struct Rates {
    double cycles = 0;         // a second
    double capture_wakes = 0;  // a second, the capture thread
    double worker_wakes = 0;   // a second, the worker
};

// Cycles and wake-ups a second over `span` while the engine runs.
Rates Measure(Engine& e, Clock::duration span) {
    const uint64_t c0 = Cycles(e);
    const long p0 = WakeUps("orbilux-pulse"), w0 = WakeUps("orbilux-cycle");
    const Clock::time_point t0 = Clock::now();
    std::this_thread::sleep_for(span);
    const double s = Ms(Clock::now() - t0) / 1000.0;
    return {static_cast<double>(Cycles(e) - c0) / s,
            static_cast<double>(WakeUps("orbilux-pulse") - p0) / s,
            static_cast<double>(WakeUps("orbilux-cycle") - w0) / s};
}

struct BurstRun {
    int64_t hold_back_ms = 0;  // by hand, or the speakers' figure in Auto
    bool automatic = false;    // Auto with a speaker figure of hold_back_ms
    int capture_ms = 0;        // the program's measured capture-to-frame median
    int auto_hold_ms = 0;      // Auto: the hold-back in use at the end
    size_t played = 0;
    int missed = 0;
    std::vector<double> latencies;     // ms, onset to the first lit report
    std::vector<double> from_monitor;  // ms, onset at the monitor to the first lit report
    Rates silent;                      // in silence before the bursts
    double rate = 0;                   // cycles a second with the bursts
};

// One run of `bursts` with the lights held back `hold_back_ms` by hand.
bool RunBursts(const test::PulseServer& server, const testing::TempFolder& dir, int bursts,
               uint32_t fragment, bool measure_silence, BurstRun& run) {
    OutputClock clock;  // outlives the engine, as in the program
    testing::Rig rig;
    HoldBack hold(rig.log);
    if (run.automatic) {
        hold.SetSetting({.automatic = true, .by_hand_ms = 0, .trim_ms = 0});
        SpeakerLatencyReport report;
        report.kind = SpeakerLatencyReport::Kind::Figure;
        report.latency_us = run.hold_back_ms * 1000;
        report.sink_description = "bench speakers";
        hold.SetReport(report);
    } else {
        hold.SetSetting(
            {.automatic = false, .by_hand_ms = static_cast<int>(run.hold_back_ms), .trim_ms = 0});
    }
    rig.clock = &clock;
    rig.hold_back = &hold;
    rig.every_sink_on_clock = true;
    rig.steady_frames = true;  // the frames' clock is the capture's, as in the program
    PinWatch watch(rig.device);
    rig.device.SetWriteHook([&](uint8_t) { watch.OnReport(); });
    PulseAudioInput input(rig.log, "", server.ServerAddress(), fragment);
    rig.Make(dir.path, &input);
    rig.engine->StartUp(true);
    for (int i = 0; i < 500 && !input.Connected(); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    if (!input.Connected()) {
        std::fprintf(stderr, "the capture did not connect\n");
        return false;
    }
    std::this_thread::sleep_for(1s);
    if (measure_silence) {
        run.silent = Measure(*rig.engine, 5s);
    }

    const Clock::time_point t0 = Clock::now();
    const uint64_t c0 = Cycles(*rig.engine);
    std::vector<Clock::time_point> heard;
    std::vector<Clock::time_point> onsets;
    {
        MonitorOnsets monitor(server.ServerAddress());
        onsets = PlayBursts(server.ServerAddress(), bursts);
        heard = monitor.Times();
    }
    run.rate = static_cast<double>(Cycles(*rig.engine) - c0) / (Ms(Clock::now() - t0) / 1000.0);
    // The last burst's lights are still held.
    std::this_thread::sleep_for(std::chrono::milliseconds(run.hold_back_ms + 200));
    const std::vector<Clock::time_point> lit = watch.Times();
    run.played = onsets.size();
    for (Clock::time_point onset : onsets) {
        // The first lighting after the onset (a little before it counts too: the onset time is
        // the sink's estimate), within the burst and its hold.
        auto it = std::find_if(lit.begin(), lit.end(),
                               [&](Clock::time_point t) { return t >= onset - 10ms; });
        if (it == lit.end() || *it > onset + 1s + std::chrono::milliseconds(run.hold_back_ms)) {
            ++run.missed;
            continue;
        }
        run.latencies.push_back(Ms(*it - onset));
    }
    for (Clock::time_point onset : heard) {
        auto it =
            std::find_if(lit.begin(), lit.end(), [&](Clock::time_point t) { return t >= onset; });
        if (it != lit.end() && *it <= onset + 1s + std::chrono::milliseconds(run.hold_back_ms)) {
            run.from_monitor.push_back(Ms(*it - onset));
        }
    }
    const HoldBackDecision d = hold.Decision();
    run.capture_ms = d.capture_ms;
    run.auto_hold_ms = d.hold_ms;
    rig.engine->StopWorker();
    input.Stop();
    return true;
}

struct HoldBackAsked {
    int64_t ms = 0;
    bool automatic = false;
};

std::vector<HoldBackAsked> HoldBacks(const char* list) {
    std::vector<HoldBackAsked> out;
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ',');) {
        const bool automatic = !item.empty() && item[0] == 'a';
        out.push_back({std::atoll(item.c_str() + (automatic ? 1 : 0)), automatic});
    }
    return out;
}

int Run(int bursts, uint32_t fragment, const std::vector<HoldBackAsked>& hold_backs) {
    test::PulseServer server;
    if (!server.Start()) {
        std::fprintf(stderr, "no PulseAudio server: %s\n", server.LogText().c_str());
        return 1;
    }
    testing::TempFolder dir;
    WriteFiles(dir);
    std::vector<BurstRun> runs;
    for (const HoldBackAsked& asked : hold_backs) {
        BurstRun run;
        run.hold_back_ms = asked.ms;
        run.automatic = asked.automatic;
        if (!RunBursts(server, dir, bursts, fragment, runs.empty(), run)) {
            return 1;
        }
        runs.push_back(std::move(run));
    }

    // The timer alone: an input whose server does not exist.
    testing::Rig lone;
    PulseAudioInput nowhere(lone.log, "", "unix:" + dir.path + "/no-server");
    lone.Make(dir.path, &nowhere);
    lone.engine->StartUp(true);
    std::this_thread::sleep_for(500ms);
    const double no_server_rate = Measure(*lone.engine, 5s).cycles;
    lone.engine->StopWorker();
    nowhere.Stop();

    std::printf(
        "fragment: %u samples (%.1f ms)\n",
        fragment != 0 ? fragment : PulseAudioInput::kFragmentSamples,
        (fragment != 0 ? fragment : PulseAudioInput::kFragmentSamples) * 1000.0 / kSampleRate);
    const BurstRun* base = nullptr;
    for (const BurstRun& run : runs) {
        if (!run.automatic && run.hold_back_ms == 0 && !run.latencies.empty()) {
            base = &run;
        }
    }
    bool enough = true;
    for (const BurstRun& run : runs) {
        if (run.automatic) {
            std::printf("Auto, speakers %lld ms late: bursts %zu played, %zu lit, %d missed\n",
                        static_cast<long long>(run.hold_back_ms), run.played, run.latencies.size(),
                        run.missed);
        } else {
            std::printf("LightDelay %lld ms: bursts %zu played, %zu lit, %d missed\n",
                        static_cast<long long>(run.hold_back_ms), run.played, run.latencies.size(),
                        run.missed);
        }
        std::printf("  capture to frame (the measured own time): median %d ms\n", run.capture_ms);
        enough = enough && (run.latencies.size() >= 30 || bursts < 30);
        if (run.latencies.empty()) {
            continue;
        }
        const double p50 = Percentile(run.latencies, 0.5);
        std::printf(
            "  onset to first lit report: median %.1f ms, 95th percentile %.1f ms, "
            "min %.1f ms, max %.1f ms\n",
            p50, Percentile(run.latencies, 0.95),
            *std::min_element(run.latencies.begin(), run.latencies.end()),
            *std::max_element(run.latencies.begin(), run.latencies.end()));
        double heard50 = 0;
        if (!run.from_monitor.empty()) {
            heard50 = Percentile(run.from_monitor, 0.5);
            std::printf(
                "  onset heard at the monitor (%zu) to first lit report: median %.1f ms, 95th "
                "percentile %.1f ms, min %.1f ms, max %.1f ms\n",
                run.from_monitor.size(), heard50, Percentile(run.from_monitor, 0.95),
                *std::min_element(run.from_monitor.begin(), run.from_monitor.end()),
                *std::max_element(run.from_monitor.begin(), run.from_monitor.end()));
        }
        if (&run == base && !run.from_monitor.empty()) {
            std::printf(
                "  the analysis's rise: %.1f ms (the monitor's median less capture to "
                "frame; the program adds %d ms)\n",
                heard50 - run.capture_ms, kAnalysisRiseMs);
        }
        if (run.automatic && !run.from_monitor.empty()) {
            std::printf(
                "  held back %d ms; first lit %+.1f ms from the speakers' figure (the "
                "monitor's median less it)\n",
                run.auto_hold_ms, heard50 - static_cast<double>(run.hold_back_ms));
        } else if (base != nullptr && &run != base) {
            const double added = p50 - Percentile(base->latencies, 0.5);
            std::printf(
                "  added by the hold-back: %.1f ms (median less LightDelay 0's), %+.1f ms "
                "from its value\n",
                added, added - static_cast<double>(run.hold_back_ms));
        }
        std::printf("  cycles a second with the bursts: %.2f\n", run.rate);
    }
    if (!runs.empty()) {
        std::printf("cycles a second: %.2f in silence, %.2f with no server\n",
                    runs.front().silent.cycles, no_server_rate);
        std::printf("wake-ups a second in silence: capture thread %.1f, worker %.1f\n",
                    runs.front().silent.capture_wakes, runs.front().silent.worker_wakes);
    }
    return enough ? 0 : 1;
}

}  // namespace
}  // namespace orbilux

int main(int argc, char** argv) {
    const int bursts = argc > 1 ? std::atoi(argv[1]) : 40;
    const uint32_t fragment = argc > 2 ? static_cast<uint32_t>(std::atoi(argv[2])) : 0;
    return orbilux::Run(bursts, fragment,
                        orbilux::HoldBacks(argc > 3 ? argv[3] : "0,150,500,a200"));
}
