// SPDX-License-Identifier: GPL-3.0-or-later
// A libpulse threaded main loop made and started under a thread name of ours: the capture, the
// speakers' latency and the timing check's click each run one.
#pragma once

#include <pulse/thread-mainloop.h>

namespace orbilux {

// The loop, running; nullptr when it could not be made or started (nothing is left behind).
[[nodiscard]] pa_threaded_mainloop* StartPulseLoop(const char* thread_name);

}  // namespace orbilux
