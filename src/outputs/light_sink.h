// One interface for everything that shows the channels: the USB controller, the parallel port,
// the keyboard lamps and each network output. The engine walks its list of sinks once per cycle,
// after the channel bank, and once more at exit for the final all-off.
//
// Threads: Show and AllOff are called with the engine mutex held (Show by the analysis worker,
// AllOff by the user-interface thread after the last Show); Status may be called from any thread
// and must not take the engine mutex.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "outputs/channel_bank.h"

namespace orbilux {

// What every sink receives each cycle.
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
    int brightness = 0;           // BrightnessBar, 0..15
    int step = 0;                 // StepBar, 0..255
    bool settings_due = false;    // brightness and step are to be sent in this cycle
    std::array<bool, 3> tones{};  // low, middle and high tone beats (the keyboard lamps)
    uint64_t cycle = 0;           // counts cycles from start, about 20 a second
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

class LightSink {
  public:
    virtual ~LightSink() = default;
    // Short name for the log: "usb", "parport", "keyboard", "sACN 192.0.2.5:5568 u1" ...
    virtual std::string Name() const = 0;
    virtual void Show(const LightFrame& frame) = 0;
    // At exit: every light dark. Nothing is shown after it.
    virtual void AllOff() = 0;
    virtual SinkStatus Status() const = 0;
};

}  // namespace orbilux
