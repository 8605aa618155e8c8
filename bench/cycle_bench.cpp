// Cost of the analysis steps of one cycle next to the bare 4096-point FFT they are built on.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "analysis/band_analyzer.h"
#include "analysis/colour_modes.h"
#include "analysis/spectrum.h"
#include "app/engine.h"
#include "model/control_ids.h"
#include "model/main_window_layout.h"
#include "support/fake_audio_input.h"
#include "support/signals.h"
#include "unit/app/engine_fakes.h"

namespace orbilux {
namespace {

const double kPi = std::acos(-1.0);

// Music-like input: pink noise at -14 dBFS with a bass line and a melody on top.
std::vector<int16_t> MusicLike() {
    const size_t n = 65536;
    std::vector<int16_t> noise = test::PinkNoise(-14.0, n, 11);
    std::vector<double> v(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        v[i] = noise[i] / 32768.0 + 0.1 * std::sin(2 * kPi * 82.4 * t) +
               0.05 * std::sin(2 * kPi * 659.3 * t);
    }
    return test::ToSamples(v);
}

// The bare transform with the planner flag of Spectrum (FFTW_ESTIMATE) or, for comparison,
// FFTW_MEASURE; `plan_us` is the time the planner took.
void BM_BareFft4096(benchmark::State& state) {
    const unsigned flags = state.range(0) == 0 ? FFTW_ESTIMATE : FFTW_MEASURE;
    float* in = fftwf_alloc_real(4096);
    fftwf_complex* out = fftwf_alloc_complex(2049);
    const auto t0 = std::chrono::steady_clock::now();
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(4096, in, out, flags);
    const auto t1 = std::chrono::steady_clock::now();
    const std::vector<int16_t> music = MusicLike();
    for (int i = 0; i < 4096; ++i) {
        in[i] = music[static_cast<size_t>(i)] / 32768.0f;
    }
    for (auto _ : state) {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out[100][0]);
    }
    state.counters["plan_us"] =
        benchmark::Counter(std::chrono::duration<double, std::micro>(t1 - t0).count());
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}
BENCHMARK(BM_BareFft4096)->Arg(0)->Arg(1)->ArgName("measure");

// Spectrum::Read + ComputeBands + NormalizeSound + ApplyModeRule (Manual), as a sound cycle does.
void BM_AnalysisManual(benchmark::State& state) {
    ControlBoard board;
    CreateMainWindowControls(board);
    IndicatorCanvas canvas;
    ChannelBank bank(board, canvas);
    BandAnalyzer analyzer;
    ModeState mode;
    DefaultRandom random;
    Spectrum spectrum;
    test::FakeAudioInput input(MusicLike(), test::kSamplesPerCycle);
    input.end = 4096;
    std::vector<float> buf(Spectrum::kBinCount + 1);
    int64_t silent = 0;
    for (auto _ : state) {
        mode.input_level = spectrum.Read(input, buf.data());
        analyzer.ComputeBands(buf.data());
        if (analyzer.Silent()) {
            ++silent;
            analyzer.SilenceTones();
        } else {
            analyzer.NormalizeSound(35, kModeManual);
            bank.ResetPortBytes();
            ApplyModeRule(kModeManual, 10, mode, analyzer, board, bank, canvas, random);
        }
        analyzer.UpdateBeats();
        benchmark::DoNotOptimize(bank.Entries());
    }
    state.counters["silent"] = benchmark::Counter(static_cast<double>(silent));
}
BENCHMARK(BM_AnalysisManual);

// The read alone: copying the samples, windowing, the FFT and the magnitudes.
void BM_SpectrumRead(benchmark::State& state) {
    Spectrum spectrum;
    test::FakeAudioInput input(MusicLike(), test::kSamplesPerCycle);
    input.end = 4096;
    std::vector<float> buf(Spectrum::kBinCount);
    for (auto _ : state) {
        benchmark::DoNotOptimize(spectrum.Read(input, buf.data()));
    }
}
BENCHMARK(BM_SpectrumRead);

// The whole cycle as the worker runs it: analysis, Manual mode, effect choice, keyboard lamps,
// device reports to the simulated controller and the port writes, with the engine mutex taken.
void BM_RunCycle(benchmark::State& state) {
    testing::TempFolder dir;
    dir.Write("setting.dat", "VID = $1234\r\nPID = 42\r\nKEY_LED = 1\r\nLPT_LED = 1\r\n");
    dir.Write("m.patt", "EFFECT CMU = 1\r\nLevel = 35\r\nARU = 10\r\n");
    dir.Write("effect.sdu", "\r\nRun\r\n100000000000000000\r\n010000000000000000\r\n");
    testing::Rig rig;
    test::FakeAudioInput input(MusicLike(), test::kSamplesPerCycle);
    input.end = 4096;
    rig.Make(dir.path, &input);
    Engine& engine = *rig.engine;
    engine.StartUp(false);
    rig.board.SetValue(ids::kModeList, kModeManual);
    engine.OnControlEvent(ids::kModeList, ControlEvent::Changed);
    for (int i = 0; i < 50; ++i) {
        engine.RunCycle();
    }
    for (auto _ : state) {
        engine.RunCycle();
        if (state.iterations() % 4096 == 0) {
            // What the fakes record is emptied now and then, keeping its room.
            rig.device.ClearReports();
            rig.ports.Clear();
            rig.keys.ClearAsked();
            rig.lock_keys.ClearLog();
        }
    }
}
BENCHMARK(BM_RunCycle);

}  // namespace
}  // namespace orbilux
