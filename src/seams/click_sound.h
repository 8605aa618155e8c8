// SPDX-License-Identifier: GPL-3.0-or-later
// The seam through which the timing check plays its click: a short click once a second into the
// sink the program listens to, on a playback stream of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace orbilux {

// Threads: Start and Stop from one thread (the user-interface thread). `on_click` is called on
// the backend's own thread, once per click, with no lock of the caller held; it must be quick.
class ClickSound {
  public:
    virtual ~ClickSound() = default;
    // Starts the clicks into the sink behind `source` (a sink's monitor "x.monitor" plays into
    // "x"; anything else into the default sink) and returns at once. `on_click(at_ms)` tells, for
    // each click, when it reaches that sink's monitor, where the program hears it: milliseconds of
    // the steady clock, as the light frames' time. False when no stream can be made.
    [[nodiscard]] virtual bool Start(const std::string& source,
                                     std::function<void(uint64_t at_ms)> on_click) = 0;
    // Stops the clicks and drops what is queued; once it returns, no on_click is under way or
    // comes. Idempotent.
    virtual void Stop() = 0;
};

}  // namespace orbilux
