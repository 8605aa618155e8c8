// SPDX-License-Identifier: GPL-3.0-or-later
// The seam through which the engine learns how late the speakers play what it hears: the sound
// server's latency from the monitored sink to its device. The program hears the monitor of that
// sink, so the speakers play each sound this much after the program has heard it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace orbilux {

// What the server last said about the sink behind the monitored source.
struct SpeakerLatencyReport {
    enum class Kind {
        NoServer,  // no sound server answers (or not started)
        NotSink,   // the monitored source is not a sink's monitor (a microphone): nothing to wait
                   // for
        NoFigure,  // a sink, but the server gives no latency for it (0)
        Figure,    // latency_us holds the server's figure
    };
    Kind kind = Kind::NoServer;
    int64_t latency_us = 0;        // microseconds, 0..; the sink's latency with the device's delay
    std::string sink_description;  // UTF-8 as the server names the sink: "Bluetooth speaker"
    bool bluetooth = false;        // the sink is a Bluetooth device (its delay is in the figure)
    bool operator==(const SpeakerLatencyReport&) const = default;
};

// Threads: every method may be called from any thread; implementations lock themselves. The
// change listener is called on the backend's own thread with no lock of the caller held.
class SpeakerLatency {
  public:
    virtual ~SpeakerLatency() = default;
    // Starts following the sink behind `source` (setting.dat's AudioSource; empty or
    // "@DEFAULT_MONITOR@": the default sink's monitor) and returns at once. Calling it again
    // follows another source.
    virtual void Follow(const std::string& source) = 0;
    // The newest report; never blocks.
    virtual SpeakerLatencyReport Latest() const = 0;
    // Called after the report changed (the default sink switched, the source changed, the
    // latency moved). Set before Follow.
    virtual void SetChangeListener(std::function<void()> listener) = 0;
};

}  // namespace orbilux
