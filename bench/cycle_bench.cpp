// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of the analysis steps of one cycle next to the bare 4096-point FFT they are built on.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "analysis/band_analyzer.h"
#include "analysis/colour_modes.h"
#include "analysis/spectrum.h"
#include "app/engine.h"
#include "model/control_ids.h"
#include "model/main_window_layout.h"
#include "network/network_outputs.h"
#include "network/sound_sync_analysis.h"
#include "platform/linux/network/ola_daemon.h"
#include "platform/linux/network/posix_network.h"
#include "support/fake_audio_input.h"
#include "support/private_network.h"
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

// The engine in Manual mode on music (the files of a program with every output on), 50 cycles
// in, then the timed cycles.
void RunCycles(benchmark::State& state, testing::Rig& rig, const testing::TempFolder& dir,
               AudioInput& input) {
    dir.Write("setting.dat", "VID = $1234\r\nPID = 42\r\nKEY_LED = 1\r\nLPT_LED = 1\r\n");
    dir.Write("m.patt", "EFFECT CMU = 1\r\nLevel = 35\r\nARU = 10\r\n");
    dir.Write("effect.sdu", "\r\nRun\r\n100000000000000000\r\n010000000000000000\r\n");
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

// The whole cycle as the worker runs it: analysis, Manual mode, effect choice, keyboard lamps,
// device reports to the simulated controller and the port writes, with the engine mutex taken.
void BM_RunCycle(benchmark::State& state) {
    testing::TempFolder dir;
    testing::Rig rig;
    test::FakeAudioInput input(MusicLike(), test::kSamplesPerCycle);
    input.end = 4096;
    RunCycles(state, rig, dir, input);
}
BENCHMARK(BM_RunCycle);

}  // namespace
}  // namespace orbilux

namespace orbilux {
namespace {

// Receivers on loopback for the network outputs: bound, never read, so once their buffers
// fill the system drops the datagrams, which costs the sender the same.
struct LoopbackPeers {
    std::vector<int> fds;
    int Port() {
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            std::abort();
        }
        fds.push_back(fd);
        return ntohs(a.sin_port);
    }
    ~LoopbackPeers() {
        for (int fd : fds) {
            close(fd);
        }
    }
};

NetworkOutputConfig Loopback(NetProtocol p, int port) {
    NetworkOutputConfig c;
    c.protocol = p;
    c.protocol_text = std::string(ProtocolText(p));
    c.host = "127.0.0.1";
    c.port = port;
    c.universe = DefaultUniverse(p);
    c.start = DefaultStart(p);
    return c;
}

void WaitSending(const NetworkOutputs& outputs) {
    for (int i = 0; i < 500; ++i) {
        bool all = true;
        for (const auto& r : outputs.Reports()) {
            all = all && r.state == NetState::Sending;
        }
        if (all) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::abort();
}

// The network benchmarks send real datagrams, so they run only inside a network namespace of the
// process's own (made by main before any thread starts): nothing can leave the machine.
bool g_private_network = false;
std::string g_no_private_network;

bool SkipWithoutPrivateNetwork(benchmark::State& state) {
    if (!g_private_network) {
        state.SkipWithError(("no private network namespace: " + g_no_private_network).c_str());
        return true;
    }
    return false;
}

// The whole cycle of BM_RunCycle with network outputs on the engine: 0 four outputs (sACN
// dimmer, sACN rgb, Art-Net, DDP 18 x 1), 1 one DDP output of 18 x 1000 LEDs, 2 DDP outputs of
// 18 x 1000 LEDs up to the bound on all pixel outputs' LEDs (kMaxNetworkLeds), each to a
// receiver of its own. They send when the lamps change, the changes of sACN three times, and
// keep-alives, as in the program, at the bars' brightness and step, falls included.
void BM_RunCycleNetwork(benchmark::State& state) {
    if (SkipWithoutPrivateNetwork(state)) {
        return;
    }
    testing::TempFolder dir;
    testing::Rig rig;
    test::FakeAudioInput input(MusicLike(), test::kSamplesPerCycle);
    input.end = 4096;
    Log log(LogLevel::Warn, [](std::string_view) {});
    NetworkOutputs outputs(std::make_shared<PosixNetwork>(), std::make_shared<OlaDaemon>(), Cid{},
                           log);
    LoopbackPeers peers;
    if (state.range(0) == 0) {
        NetworkOutputConfig rgb = Loopback(NetProtocol::Sacn, peers.Port());
        rgb.layout = SlotLayout::Rgb;
        outputs.Apply({Loopback(NetProtocol::Sacn, peers.Port()), rgb,
                       Loopback(NetProtocol::ArtNet, peers.Port()),
                       Loopback(NetProtocol::Ddp, peers.Port())});
    } else {
        const int64_t count = state.range(0) == 1 ? 1 : kMaxNetworkLeds / (kChannelCount * 1000);
        std::vector<NetworkOutputConfig> list;
        for (int64_t i = 0; i < count; ++i) {
            NetworkOutputConfig ddp = Loopback(NetProtocol::Ddp, peers.Port());
            ddp.pixels = 1000;
            list.push_back(ddp);
        }
        outputs.Apply(list);
    }
    WaitSending(outputs);
    rig.extra_sinks.push_back(&outputs);  // the helper's frames between cycles as well
    RunCycles(state, rig, dir, input);
}
BENCHMARK(BM_RunCycleNetwork)->Arg(0)->Arg(1)->Arg(2)->ArgName("ddp1000");

// One frame that changed, sent by one DDP output of 18 x `pixels` LEDs: the cost per frame and
// how it grows with the LEDs (ceil(54 * pixels / 1440) datagrams).
void BM_DdpFrame(benchmark::State& state) {
    if (SkipWithoutPrivateNetwork(state)) {
        return;
    }
    Log log(LogLevel::Warn, [](std::string_view) {});
    NetworkOutputs outputs(std::make_shared<PosixNetwork>(), std::make_shared<OlaDaemon>(), Cid{},
                           log);
    LoopbackPeers peers;
    NetworkOutputConfig ddp = Loopback(NetProtocol::Ddp, peers.Port());
    ddp.pixels = static_cast<int>(state.range(0));
    outputs.Apply({ddp});
    WaitSending(outputs);
    LightFrame frame;
    frame.lit_colors.fill(0x00FF8040);
    frame.brightness = 15;  // full and switching at once, as the outputs were before fading
    frame.step = 255;
    uint64_t cycle = 0;
    for (auto _ : state) {
        frame.cycle = ++cycle;
        frame.bank[1 + cycle % 18] = 1;
        frame.bank[1 + (cycle + 9) % 18] = 0;
        outputs.Show(frame);
    }
}
BENCHMARK(BM_DdpFrame)->Arg(1)->Arg(100)->Arg(300)->Arg(1000)->ArgName("pixels");

// One frame while every channel falls (Step 1, a frame every 25 ms, as the helper sends them):
// 0 the four outputs of BM_RunCycleNetwork, 1 one DDP output of 18 x 1000 LEDs. Every frame
// brings new levels, so every output sends; the channels are lit again when dark.
void BM_NetworkFrameFalling(benchmark::State& state) {
    if (SkipWithoutPrivateNetwork(state)) {
        return;
    }
    Log log(LogLevel::Warn, [](std::string_view) {});
    NetworkOutputs outputs(std::make_shared<PosixNetwork>(), std::make_shared<OlaDaemon>(), Cid{},
                           log, NetworkOutputsOptions{.frames_between_cycles = false});
    LoopbackPeers peers;
    if (state.range(0) == 0) {
        NetworkOutputConfig rgb = Loopback(NetProtocol::Sacn, peers.Port());
        rgb.layout = SlotLayout::Rgb;
        rgb.universe = 2;
        outputs.Apply({Loopback(NetProtocol::Sacn, peers.Port()), rgb,
                       Loopback(NetProtocol::ArtNet, peers.Port()),
                       Loopback(NetProtocol::Ddp, peers.Port())});
    } else {
        NetworkOutputConfig ddp = Loopback(NetProtocol::Ddp, peers.Port());
        ddp.pixels = 1000;
        outputs.Apply({ddp});
    }
    WaitSending(outputs);
    LightFrame frame;
    frame.lit_colors.fill(0x00FF8040);
    frame.brightness = 15;
    frame.step = 1;
    for (auto _ : state) {
        frame.time_ms += 25;
        frame.cycle = frame.time_ms / 50;
        // Lit for one frame, then a fall of 100 frames (255 to 5 at 2.5 levels a frame).
        frame.bank.fill(frame.time_ms % 2525 == 25 ? 1 : 0);
        outputs.Show(frame);
    }
}
BENCHMARK(BM_NetworkFrameFalling)->Arg(0)->Arg(1)->ArgName("ddp1000");

// The worst case the bound allows: DDP outputs of 18 x 1000 LEDs up to kMaxNetworkLeds, each to
// a receiver of its own, every LED changing in every frame. 20 cycles a second hold while this
// stays well under the 50 ms period.
void BM_DdpFramesAtTheBound(benchmark::State& state) {
    if (SkipWithoutPrivateNetwork(state)) {
        return;
    }
    Log log(LogLevel::Warn, [](std::string_view) {});
    NetworkOutputs outputs(std::make_shared<PosixNetwork>(), std::make_shared<OlaDaemon>(), Cid{},
                           log);
    LoopbackPeers peers;
    std::vector<NetworkOutputConfig> list;
    for (int64_t i = 0; i < kMaxNetworkLeds / (kChannelCount * 1000); ++i) {
        NetworkOutputConfig ddp = Loopback(NetProtocol::Ddp, peers.Port());
        ddp.pixels = 1000;
        list.push_back(ddp);
    }
    outputs.Apply(list);
    WaitSending(outputs);
    LightFrame frame;
    frame.brightness = 15;
    uint64_t cycle = 0;
    for (auto _ : state) {
        frame.cycle = ++cycle;
        frame.lit_colors.fill(static_cast<uint32_t>(0x00FF8000 + cycle % 64));
        frame.bank.fill(1);
        outputs.Show(frame);
    }
    state.counters["leds"] = static_cast<double>(list.size() * kChannelCount * 1000);
}
BENCHMARK(BM_DdpFramesAtTheBound)->Unit(benchmark::kMillisecond);

// One sound-sync packet from a music cycle's analysis: 0 the packet alone (channels, strongest
// bin, stream state, bytes), 1 as the output makes and sends it to a receiver on loopback.
void BM_SoundSyncPacket(benchmark::State& state) {
    if (SkipWithoutPrivateNetwork(state)) {
        return;
    }
    test::FakeAudioInput input(MusicLike(), test::kSamplesPerCycle);
    input.end = 4096;
    Spectrum spectrum;
    std::vector<float> mags(kSpectrumBinCount);
    LightFrame frame;
    frame.analysis.input_level = spectrum.Read(input, mags.data());
    frame.analysis.spectrum = mags;
    if (state.range(0) == 0) {
        SoundSyncStream stream;
        for (auto _ : state) {
            frame.analysis.beats[0] = !frame.analysis.beats[0];
            benchmark::DoNotOptimize(EncodeSoundSync(stream.Next(SoundOfCycle(frame.analysis))));
        }
        return;
    }
    Log log(LogLevel::Warn, [](std::string_view) {});
    NetworkOutputs outputs(std::make_shared<PosixNetwork>(), std::make_shared<OlaDaemon>(), Cid{},
                           log);
    LoopbackPeers peers;
    const NetProtocol sync = ProtocolFromText("Sound sync");
    outputs.Apply({Loopback(sync, peers.Port())});
    WaitSending(outputs);
    uint64_t cycle = 0;
    for (auto _ : state) {
        frame.cycle = ++cycle;
        outputs.Show(frame);
    }
}
BENCHMARK(BM_SoundSyncPacket)->Arg(0)->Arg(1)->ArgName("sent");

// Sound sync's own analysis at a hop of 25 ms over the newest samples, beside the cycle: the
// spectrum, the packet's fields, the stream's state and the bytes, one hop (nothing sent).
void BM_SoundSyncHop(benchmark::State& state) {
    test::FakeAudioInput input(MusicLike(), test::kSamplesPerCycle / 2);
    input.end = 4096;
    Spectrum spectrum;
    std::vector<float> mags(kSpectrumBinCount);
    SoundSyncStream stream(25);
    for (auto _ : state) {
        AnalysisView a;
        a.input_level = spectrum.Read(input, mags.data());
        a.spectrum = mags;
        benchmark::DoNotOptimize(EncodeSoundSync(stream.Next(SoundOfCycle(a))));
    }
}
BENCHMARK(BM_SoundSyncHop);

// The network outputs as one sink that never asks for the earlier analysis: sound sync as it
// was, one transform and one packet a cycle.
class WithoutEarlierAnalysis final : public LightSink {
  public:
    explicit WithoutEarlierAnalysis(LightSink& inner) : inner_(inner) {}
    std::string Name() const override { return inner_.Name(); }
    void Show(const LightFrame& frame) override { inner_.Show(frame); }
    void AllOff() override { inner_.AllOff(); }
    SinkStatus Status() const override { return inner_.Status(); }

  private:
    LightSink& inner_;
};

// The whole cycle of BM_RunCycle with one sound-sync output on the engine, side by side:
// hops:1 one analysis and one packet a cycle, hops:2 the earlier analysis too and its packet
// (40 a second). The process's CPU time, so that a packet the clock thread sends counts too.
void BM_RunCycleSoundSync(benchmark::State& state) {
    if (SkipWithoutPrivateNetwork(state)) {
        return;
    }
    testing::TempFolder dir;
    testing::Rig rig;
    test::FakeAudioInput input(MusicLike(), test::kSamplesPerCycle);
    input.end = 4096;
    Log log(LogLevel::Warn, [](std::string_view) {});
    NetworkOutputs outputs(std::make_shared<PosixNetwork>(), std::make_shared<OlaDaemon>(), Cid{},
                           log);
    LoopbackPeers peers;
    outputs.Apply({Loopback(ProtocolFromText("Sound sync"), peers.Port())});
    WaitSending(outputs);
    WithoutEarlierAnalysis one_hop(outputs);
    rig.extra_sinks.push_back(state.range(0) == 2 ? static_cast<LightSink*>(&outputs) : &one_hop);
    RunCycles(state, rig, dir, input);
}
BENCHMARK(BM_RunCycleSoundSync)->ArgName("hops")->Arg(1)->Arg(2)->MeasureProcessCPUTime();

}  // namespace
}  // namespace orbilux

int main(int argc, char** argv) {
    orbilux::g_private_network = orbilux::test::EnterPrivateNetwork(&orbilux::g_no_private_network);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
