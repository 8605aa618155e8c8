// SPDX-License-Identifier: GPL-3.0-or-later
// Every network output of network.dat as one sink on the engine's list. Bad and disabled entries,
// entries past the bounds on the list (model/network_output.h) and entries of a protocol without
// a sink maker stay in the list with their state, so the dialog shows them. Their timing runs on
// the program's one output clock (outputs/output_clock.h), as its task: it starts the connect
// steps (each on a thread of its own, so that one slow name or daemon delays no other output and
// no exit), sends the dark frames of outputs taken off the list (so neither Save nor the end of a
// test waits for them), and reports when its next frame, repeat, discovery or retry is due. Outputs
// to one destination share one socket; outputs to one universe are one stream (one sink). A test
// lights each channel in turn for half a second, on the running streams or on a list of its own
// (the dialog's rows, saved or not, grouped into streams the same way); while a test with its own
// list runs, the running streams that are not on it send nothing, so that a changed row and its
// saved self do not fight over one device.
//
// Brightness and Step: the channels go through one ChannelFader for all outputs, the test's too.
// While a channel falls on a shown stream, or a sink has a repeat of its last change pending, the
// clock also sends a frame 25 ms after the last one, between the engine's cycles; otherwise it
// has no timeout for this (with no stream shown, a fall wakes nothing). Those frames carry no
// analysis: sound sync sends the engine's cycles, and the second packet of each 25 ms after the
// first as its repeat. A protocol with a discovery hook (sACN's universe discovery, every 10 s)
// has it run by the clock with every enabled output of the protocol, whatever its state, and the
// interface it leaves by. An output taken off the list sends its dark frame and its ending's
// copies on the clock, kEndingGap apart (at once when its universe goes on in another stream); at
// exit the all-off waits for them (kEndingWait).
// A stream's hold-back is the overall one (SetHoldBack) plus its entries' Delay (sound sync's
// 25 ms less: a frame's first packet holds older sound), never below 0.
// A stream with one keeps its frames, the cycles' with their analysis and the falls', and the
// clock sends each at its frame time plus the hold-back, in order, with the repeats on the same
// delayed time; a stream without one is sent each frame in Show, at once.
// The devices behind the outputs are asked what they are (DeviceChecks).
//
// Threads: Show and AllOff from the engine (engine mutex held; AllOff stops the clock first, so
// that its dark frames are certainly the last); Apply, StartTest, StopTest and Reports from the
// user-interface thread, none of which waits on a sink; SetHoldBack, Status, TestChannel and
// LitColors from any thread; RunDue on the clock's thread.
// `mutex_` guards `outputs_`, `streams_`, `test_streams_`, the test members, `lit_colors_`, the
// fader, the held frames, the hold-back, the sinks going dark and the frame clock; the clock
// thread takes it to
// copy the lists and to send its frames (the sinks' ShowChannels are only called under it; the
// halves of AllOff outside it, on sinks no longer shown). Each sink guards its own connection;
// `wake_` has its own mutex, never held with `mutex_`.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "network/channel_fader.h"
#include "network/device_checks.h"
#include "network/e131_packet.h"
#include "network/held_frames.h"
#include "network/net_sinks.h"
#include "network/shared_sockets.h"
#include "network/stream_sink.h"
#include "outputs/output_clock.h"
#include "seams/dmx_daemon.h"
#include "seams/network.h"

namespace orbilux {

inline constexpr uint64_t kTestCyclesPerChannel = 10;  // half a second at 20 cycles a second
// After a change, the first discovery waits this long at most for the connect steps, so that it
// lists every output where it leaves.
inline constexpr std::chrono::seconds kDiscoveryWait{2};
// Identify: every channel white for this many cycles, dark as long, three times (1.5 s).
inline constexpr uint64_t kIdentifyHalfCycles = 5;
inline constexpr int kIdentifyFlashes = 3;

// What a test shows: each channel in turn, or every channel flashing white (which fixture is
// which).
enum class TestKind { EachChannel, Identify };

struct NetworkOutputsOptions {
    std::string source_name = "Orbilux";  // sACN's source name, UTF-8
    // False: packets only from Show and AllOff, no frames between cycles and no sACN discovery
    // (tests that count every packet of given frame times).
    bool frames_between_cycles = true;
    // Makes each stream's sink; null for a protocol without one, whose entries then stay
    // inactive (tests stand in a maker that lacks a protocol, or waits).
    std::function<SinkMakerFn> make_sink = MakeNetworkSink;
    // The output clock the outputs run on (it outlives them); null: a clock of their own.
    OutputClock* clock = nullptr;
    // For a clock of their own: its time (the frames between cycles, the retries); null: the
    // steady clock. A test that drives its own calls ClockMoved after each step.
    std::function<std::chrono::steady_clock::time_point()> now = nullptr;
};

class NetworkOutputs final : public LightSink, private ClockTask {
  public:
    // The seams are shared with the connect steps, which may outlive the outputs.
    NetworkOutputs(std::shared_ptr<Network> network, std::shared_ptr<DmxDaemon> daemon,
                   const Cid& cid, Log& log, NetworkOutputsOptions options = {});
    // Returns at once: connect steps still running are left to end on their own.
    ~NetworkOutputs() override;
    NetworkOutputs(const NetworkOutputs&) = delete;
    NetworkOutputs& operator=(const NetworkOutputs&) = delete;

    // The new list, at once. An output whose entry is unchanged keeps running and misses no
    // frame; a removed or changed one stops being shown and the clock sends it dark before any
    // new output's first frame. Returns without waiting for either. Logs one line for each bad
    // entry (one for all the entries past the bound on outputs).
    void Apply(const std::vector<NetworkOutputConfig>& configs);
    std::vector<NetworkOutputReport> Reports() const;
    // Tests the running list.
    void StartTest();
    // Tests `configs` instead of the running list (their bad and disabled entries left out) and
    // returns how many it lights. An entry equal to a running one tests through its sink.
    [[nodiscard]] int StartTest(const std::vector<NetworkOutputConfig>& configs,
                                TestKind kind = TestKind::EachChannel);
    // Ends a test, running or over: its own outputs are dropped, and switched dark by the clock.
    void StopTest();
    bool Testing() const;
    // The channel the test lights now, 1..18; 0 when none is lit (and while identifying).
    int TestChannel() const;
    // Identify: the flash under way, 1..kIdentifyFlashes (dark half included); 0 when none.
    int TestFlash() const;
    // The lit colours of the last frame shown (LightFrame::lit_colors).
    std::array<uint32_t, kChannelCount> LitColors() const;
    // Each channel as the fader shows it now, the test's too: its colour at its level.
    std::array<uint32_t, kChannelCount> SentColors() const;

    const Cid& SenderCid() const { return cid_; }
    // The clock of the options moved: the clock looks at what is due now.
    void ClockMoved() { wake_->Notify(); }
    // The overall hold-back, ms (0 .. kMaxHoldBackMs); each stream adds its Delay to it. Frames
    // already held leave by the new one.
    void SetHoldBack(int64_t ms);

    std::string Name() const override { return "network"; }
    void Show(const LightFrame& frame) override;
    void AllOff() override;
    SinkStatus Status() const override;
    // Applies Brightness and Step itself, in software (the fader).
    SinkCapabilities Capabilities() const override {
        return SinkCapability::DimsInHardware | SinkCapability::FadesInHardware;
    }
    // While a running or tested stream sends sound sync.
    bool WantsEarlierAnalysis() const override { return wants_earlier_; }

  private:
    using Clock = StreamSink::Clock;
    struct Output {
        NetworkOutputConfig config;
        ConfigProblem problem = ConfigProblem::None;
        int overlaps = 0;                  // OverlapsOutput: the other's 1-based row
        std::shared_ptr<StreamSink> sink;  // its stream's; null when disabled or bad
        bool no_sender = false;            // good, but its protocol has no sink maker
    };
    // A stream taken off the list whose ending's copies are not all sent yet.
    struct Ending {
        std::shared_ptr<StreamSink> sink;
        Clock::time_point next;  // when its next copy is due (the clock's time)
    };
    struct Stream {
        std::vector<NetworkOutputConfig> members;  // in list order
        std::shared_ptr<StreamSink> sink;          // never null in streams_ or test_streams_
        std::shared_ptr<HeldFrames> held;          // shared by the lists a sink is on
    };
    // The clock's task: dark frames, connect steps, retries, frames between cycles, discovery.
    std::optional<Clock::time_point> RunDue(Clock::time_point now) override;
    // Takes mutex_ held: the hold-back of a stream of these members.
    uint64_t HoldBackLocked(const std::vector<NetworkOutputConfig>& members) const;
    // Takes mutex_ held: sinks no longer shown, handed to the clock to send their dark frames
    // and be abandoned (abandoned at once after the exit's all-off).
    void GoDarkLocked(std::vector<std::shared_ptr<StreamSink>> sinks);
    // The sink of every stream without one (still null, with a log line, for a protocol without
    // a maker). Not under mutex_: making a sink may take a while.
    void MakeSinks(std::vector<Stream>& streams);
    // Takes mutex_ held: the streams shown now (the test's own while it runs, else the running).
    const std::vector<Stream>& ShownStreamsLocked() const;
    // Takes mutex_ held: wants_earlier_ after the lists changed.
    void UpdateWantsEarlierLocked();
    // Takes mutex_ held: every sink of the running and the test's streams, each once.
    std::vector<std::shared_ptr<StreamSink>> AllSinksLocked() const;
    // Takes mutex_ held: the fader's channels to every shown stream at its time, with the
    // cycle's analysis in the engine's frames (null in the clock's); `new_look`: a frame of a
    // cycle or of a fall, which held-back streams keep too. Then what the held-back ones have due.
    void ShowAllLocked(std::shared_ptr<const AnalysisView> analysis, bool new_look);
    // Takes mutex_ held: at once, or into its held frames.
    void ShowStreamLocked(const Stream& st, const ShownChannels& shown);
    // Takes mutex_ held: the held-back streams' frames due at `now_ms` (frame clock) sent, and
    // a repeat of their last change when due on their own time.
    void ReleaseHeldLocked(uint64_t now_ms);
    // Takes mutex_ held: when the next frame between cycles is due (frame clock), if any.
    std::optional<uint64_t> NextFrameDueLocked() const;
    // Clock thread: sends the frame between cycles when due; when the next is due.
    std::optional<Clock::time_point> FrameBetweenCycles();
    // Clock thread: each protocol's discovery hook with its enabled outputs; when the next is
    // due.
    std::optional<Clock::time_point> Discovery();
    // The copies of `endings` due at `now` (`all`: each one's next, due or not) sent; those with
    // none left dropped.
    static void SendEndingsDue(std::vector<Ending>& endings, Clock::time_point now, bool all);
    // At exit: the copies of `endings` sent kEndingGap apart, waiting at most kEndingWait.
    void FinishEndings(std::vector<Ending>& endings);

    const std::shared_ptr<Network> network_;
    const std::shared_ptr<DmxDaemon> daemon_;
    const Cid cid_;
    Log& log_;
    const NetworkOutputsOptions options_;
    const std::shared_ptr<SocketPool> sockets_ = std::make_shared<SocketPool>();
    const std::shared_ptr<OlaLinks> ola_links_ = std::make_shared<OlaLinks>();
    const std::unique_ptr<OutputClock> own_clock_;  // when the options give none
    OutputClock& clock_;
    const std::shared_ptr<NetWake> wake_ = clock_.Wake();
    DeviceChecks checks_{network_};

    mutable std::mutex mutex_;
    std::vector<Output> outputs_;  // guarded by mutex_
    std::vector<Stream> streams_;  // guarded by mutex_
    // guarded by mutex_; empty: the test lights streams_
    std::vector<Stream> test_streams_;
    ChannelFader fader_;  // guarded by mutex_
    // The frame clock (LightFrame::time_ms) at the last frame sent, and the steady clock then,
    // so that the clock can tell the frame clock's time now.
    uint64_t shown_ms_ = 0;             // guarded by mutex_
    Clock::time_point shown_steady_{};  // guarded by mutex_
    bool timer_armed_ = false;          // guarded by mutex_: the clock knows a frame is due
    bool all_off_ = false;              // guarded by mutex_: dark at exit, nothing after it
    bool test_pending_ = false;         // guarded by mutex_
    bool testing_ = false;              // guarded by mutex_
    uint64_t test_start_ = 0;           // guarded by mutex_
    int test_channel_ = 0;              // guarded by mutex_; 1..18 while testing
    int test_flash_ = 0;                // guarded by mutex_; 1..3 while identifying
    TestKind test_kind_ = TestKind::EachChannel;  // guarded by mutex_
    // guarded by mutex_: sinks taken off the lists whose dark frames the clock has yet to send
    std::vector<std::shared_ptr<StreamSink>> going_dark_;
    std::array<uint32_t, kChannelCount> lit_colors_{};  // guarded by mutex_
    int64_t hold_back_ms_ = 0;                          // guarded by mutex_: overall
    // guarded by mutex_: sinks gone dark whose ending's copies are still due
    std::vector<Ending> endings_;
    std::atomic<bool> wants_earlier_{false};  // written under mutex_, read by the cycle
    // The clock thread's only.
    std::vector<ProtocolDiscovery> discoveries_ =
        MakeDiscoveries({options_.source_name, network_, cid_, sockets_});
    std::vector<std::vector<Announced>> discovery_entries_;  // what the discoveries had last
    Clock::time_point discovery_changed_{};                  // when that changed
};

}  // namespace orbilux
