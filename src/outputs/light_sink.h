// SPDX-License-Identifier: GPL-3.0-or-later
// One interface for everything that shows the channels: the USB controller, the parallel port,
// the keyboard lamps and each network output. The engine walks its list of sinks once per cycle,
// after the channel bank, and once more at exit for the final all-off.
//
// Threads: Show and AllOff are called with the engine mutex held (Show by the analysis worker,
// AllOff by the user-interface thread after the last Show); Status and Capabilities may be called
// from any thread and must not take the engine mutex. The frame is the sink's to copy and keep:
// it points into nothing of the engine's.
//
// Slow devices: Show runs inside the cycle, so it must return at once whatever the device does.
// A sink whose writes can wait on a device or a peer only latches the newest frame in Show and
// sends from a thread of its own, dropping frames it could not send (UsbSink and BeatLampSink do,
// through LatestOnlySender). Its AllOff must still make the all-off the last thing the device
// gets.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/indicator_canvas.h"
#include "outputs/channel_bank.h"

namespace orbilux {

inline constexpr int kToneCount = 3;            // low, middle, high
inline constexpr int kSpectrumBinCount = 2048;  // bin k stands for k * 22050 / 4096 Hz
// Half a capture delivery (1102 samples at 22050 Hz): the earlier analysis ends this many samples,
// 24.99 ms, before the cycle's.
inline constexpr int kEarlierHopSamples = 551;
inline constexpr int kEarlierHopMs = 25;  // the same, as the time from one packet to the next

// This cycle's analysis as the sinks see it: a copy the frame owns, so a sink may keep the frame
// and send it later.
struct AnalysisView {
    // Band n - 1 drives channel n, after this cycle's scaling (the levels the colour-music modes
    // compare with the thresholds; 0 in a silent cycle).
    std::array<float, kChannelCount> bands{};
    // Peak absolute sample of the last 20 ms: 0 (silence) .. 32768 (full scale); -1 without
    // samples.
    int32_t input_level = -1;
    // Low, middle and high tone beats (the keyboard lamps follow them).
    std::array<bool, kToneCount> beats{};
    // The 2048 linear spectrum magnitudes of this cycle (scale in analysis/spectrum.h); sound
    // sync reads them. Empty in frames not made by the cycle.
    std::vector<float> spectrum;
    // The same analysis (level, magnitudes) of the samples that end kEarlierHopSamples before
    // this cycle's, from the same delivery: sound sync sends one packet a half cycle. Empty
    // (level -1) unless a sink asks for it (LightSink::WantsEarlierAnalysis).
    int32_t earlier_input_level = -1;
    std::vector<float> earlier_spectrum;
};

// What every sink receives each cycle. Owns all it holds: nothing in it points into the engine.
struct LightFrame {
    // Entry 0: the value last given to all channels; 1..18: channel states after inversion,
    // 0 dark or 1 lit (exactly what the USB controller's pins are routed from).
    std::array<int32_t, kChannelCount + 1> bank{};
    // Bit n: channel n was switched on by a set during this cycle (the parallel port shows only
    // these; see ChannelBank::SwitchedOn).
    uint32_t switched_on = 0;
    // Lit colour of channel n at [n - 1]: red + 256 * green + 65536 * blue (LedColor.dat
    // "1".."18").
    std::array<uint32_t, kChannelCount> lit_colors{};
    int brightness = 0;     // BrightnessBar now, 0..15, in every frame
    int step = 0;           // StepBar now, 0..255, in every frame
    uint64_t time_ms = 0;   // when the frame was made: milliseconds of a monotonic clock
    uint64_t cycle = 0;     // counts cycles from start, about 20 a second
    AnalysisView analysis;  // this cycle's bands, level, beats and spectrum
    // The window's 18 indicator pictures as drawn for this frame, in the frames handed to the
    // indicators only (IndicatorSink); null in every other sink's.
    std::shared_ptr<const IndicatorPictures> indicators;
};

enum class SinkState {
    Off,      // not configured or switched off
    Working,  // the last frame reached the device or the network
    Lost,     // configured but not reachable now; `reason` says why
};

struct SinkStatus {
    SinkState state = SinkState::Off;
    std::string reason;  // for the log and the status texts; empty when Working
    bool operator==(const SinkStatus&) const = default;
};

// Whether a sink applies the Brightness and Step bars itself: in its device (the USB controller)
// or in its own software (the network outputs, through their ChannelFader). A sink without
// DimsInHardware shows every lit channel at full strength whatever the brightness; one without
// FadesInHardware switches at once whatever the step. Nothing wraps such sinks and the engine
// reads none of these bits: they say what each sink does, and its tests check them.
enum class SinkCapability : uint32_t {
    DimsInHardware = 1u << 0,   // takes `brightness` and dims its lights itself
    FadesInHardware = 1u << 1,  // takes `step` and fades between states itself
};

class SinkCapabilities {
  public:
    constexpr SinkCapabilities() = default;
    constexpr SinkCapabilities(SinkCapability c) : bits_(static_cast<uint32_t>(c)) {}
    constexpr SinkCapabilities operator|(SinkCapabilities other) const {
        SinkCapabilities out;
        out.bits_ = bits_ | other.bits_;
        return out;
    }
    constexpr bool Has(SinkCapability c) const { return (bits_ & static_cast<uint32_t>(c)) != 0; }
    constexpr bool operator==(const SinkCapabilities&) const = default;

  private:
    uint32_t bits_ = 0;
};

constexpr SinkCapabilities operator|(SinkCapability a, SinkCapability b) {
    return SinkCapabilities(a) | SinkCapabilities(b);
}

class LightSink {
  public:
    virtual ~LightSink() = default;
    // Short name for the log: "usb", "parport", "keyboard", "sACN 192.0.2.5:5568 u1" ...
    virtual std::string Name() const = 0;
    // Returns at once: a sink that must wait for its device latches the frame (see above).
    virtual void Show(const LightFrame& frame) = 0;
    // At exit: every light dark, as the last writes. Nothing is shown after it.
    virtual void AllOff() = 0;
    virtual SinkStatus Status() const = 0;
    // What the device does itself; none unless a sink says otherwise.
    virtual SinkCapabilities Capabilities() const { return {}; }
    // Whether the cycle should also analyse the samples half a cycle before its own
    // (AnalysisView::earlier_spectrum): sound sync sends a packet every 25 ms. Any thread.
    virtual bool WantsEarlierAnalysis() const { return false; }
};

}  // namespace orbilux
