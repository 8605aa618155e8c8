// SPDX-License-Identifier: GPL-3.0-or-later
// How long the lights are held back so that they come with the sound from the speakers, not with
// what the program hears at the sink's monitor: the rule (pure), the program's own time from the
// sound at the monitor to its lights (the capture-to-frame part measured in this run, plus the
// analysis's rise), and `HoldBack`, the figure in use now, which the output clock reads for every
// frame and the window shows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "log/log.h"
#include "model/light_delay.h"
#include "seams/speaker_latency.h"

namespace orbilux {

// A server figure above this (microseconds) is no speaker's: PulseAudio's idle null sink
// reports nearly its configured 2 s (1 985 815 us measured).
inline constexpr int64_t kMaxSpeakerLatencyUs = 1'000'000;
// A figure that moves this far (microseconds) from the last good one in one step is a glitch of
// the server, not a new device (a Bluetooth speaker adds some hundred milliseconds at most).
inline constexpr int64_t kSpeakerJumpUs = 750'000;
// The smallest change of an automatic hold-back that reaches the sinks, in ms (0..): the server's
// figure and the own time jitter by a few milliseconds every cycle, and each change reorders the
// frames waiting; a step this small is below what anyone sees. By hand, every value is taken.
inline constexpr int kAutoHoldBackStepMs = 20;
// The analysis's own rise, in ms: from the moment a sound's onset was at the monitor to the
// moment the newest sample of the first frame that lights it was (the capture-to-frame part is
// measured apart, each cycle). A channel lights only once the 4096-sample Hann window (186 ms)
// holds some 30 ms of the new sound, and an onset waits 0..50 ms for the next cycle. It is a
// property of the analysis, not of the machine or the run: latency_bench's median from the onset
// heard at the monitor to the first lit report with LightDelay 0, less the capture-to-frame
// median of the same run (docs/performance.md); the analysis alone gives about 49 ms. Measured
// with the Default preset and a tone at -6 dBFS: louder sound lights a little sooner.
inline constexpr int kAnalysisRiseMs = 55;

// Why the hold-back is what it is.
enum class HoldBackReason {
    ByHand,         // LightDelay is a number
    Speakers,       // auto: the server's figure less the program's own time, plus the trim
    OwnTimeLarger,  // auto: the program takes longer than the speakers; nothing can be held back
    NoFigure,       // auto: the server gave nothing usable (nor ever did this run): 0
    NoSink,         // auto: the source is not a sink's monitor, or no server: 0
};

struct HoldBackDecision {
    int hold_ms = 0;     // the lights' hold-back now, 0..kMaxLightDelayMs + kMaxLightDelayTrimMs
    int speaker_ms = 0;  // the server's figure in use (auto), milliseconds
    // The program's own time from the sound at the monitor to its lights, milliseconds:
    // capture_ms + kAnalysisRiseMs.
    int own_ms = 0;
    HoldBackReason reason = HoldBackReason::NoSink;
    int capture_ms = 0;  // the measured part: capture to frame, milliseconds (median, this run)
    bool operator==(const HoldBackDecision&) const = default;
};

// The rule. speaker_ms: the usable server figure (nullopt: none); no_sink: the source is no
// sink's monitor; capture_ms: the program's measured time from capture to frame, to which the
// analysis's rise is added. Never below 0.
HoldBackDecision DecideHoldBack(const LightDelaySetting& setting, std::optional<int> speaker_ms,
                                bool no_sink, int capture_ms);

// Keeps the last good server figure: a 0, a figure above kMaxSpeakerLatencyUs or one that jumped
// by kSpeakerJumpUs or more from the last good one is not used. Pure.
class SpeakerFigureFilter {
  public:
    struct Result {
        std::optional<int> speaker_ms;  // the figure to use (the last good one); nullopt: none yet
        bool rejected = false;          // this report's figure was not usable
    };
    Result Take(const SpeakerLatencyReport& report);

  private:
    std::optional<int64_t> last_good_us_;
};

// The program's time from the moment the newest analysed sound was at the monitor to its frame
// (capture to frame, without the analysis's rise), as the median of the last kSamples cycles.
// Pure.
class OwnTimeMeter {
  public:
    static constexpr size_t kSamples = 41;  // about 2 s of cycles at 20 a second
    // A figure outside 0..kMaxOwnMs (milliseconds) is a clock step, not a cycle: dropped.
    static constexpr int kMaxOwnMs = 1000;
    void Add(int own_ms);
    // nullopt until a cycle was measured.
    std::optional<int> Median() const;

  private:
    std::array<int, kSamples> samples_{};
    size_t count_ = 0;  // samples held, up to kSamples
    size_t next_ = 0;   // where the next one goes
};

// The hold-back in use now, for the output clock ("how many milliseconds now, overall"), the
// window and the tray tooltip, and the timing check's flashes.
//
// Threads: `mutex_` guards everything and is held briefly (never while calling out; the change
// listener is called after it is released). SetSetting: the user-interface thread. SetReport:
// the speaker-latency backend's thread. AddOwnTime: the analysis worker, once a cycle.
// HoldBackMs, Decision, AskFlash, TakeFlash: any thread (the clock, the window, the check).
class HoldBack {
  public:
    explicit HoldBack(Log& log);
    void SetSetting(const LightDelaySetting& setting);
    LightDelaySetting Setting() const;
    void SetReport(const SpeakerLatencyReport& report);
    SpeakerLatencyReport Report() const;
    // One cycle's capture-to-frame time, milliseconds.
    void AddOwnTime(int capture_ms);

    // The hold-back in milliseconds now, overall (0..).
    [[nodiscard]] int HoldBackMs() const;
    HoldBackDecision Decision() const;

    // The timing check: every light white at `heard_ms` (monotonic milliseconds, the moment the
    // click is heard). The clock, once it holds frames back, takes the flash with its frames;
    // until then the cycle takes it with TakeFlash.
    void AskFlash(uint64_t heard_ms);
    // True from the flash's moment for kFlashMs, at `now_ms`; a later ask replaces an earlier one.
    [[nodiscard]] bool FlashDue(uint64_t now_ms);
    static constexpr uint64_t kFlashMs = 100;  // how long a flash stays white, milliseconds

    // Called (no lock held) after the decision changed.
    void SetChangeListener(std::function<void()> listener);

  private:
    HoldBackDecision DecideLocked() const;
    void ChangedIfMoved(const HoldBackDecision& before);

    Log& log_;
    mutable std::mutex mutex_;
    LightDelaySetting setting_;         // mutex_
    SpeakerLatencyReport report_;       // mutex_
    SpeakerFigureFilter filter_;        // mutex_
    std::optional<int> speaker_ms_;     // mutex_; the filter's figure in use
    bool said_unusable_ = false;        // mutex_; the log line about an unusable figure is written
    OwnTimeMeter own_;                  // mutex_
    std::optional<uint64_t> flash_at_;  // mutex_; monotonic ms of the next flash
    std::function<void()> listener_;    // set before the threads run
};

}  // namespace orbilux
