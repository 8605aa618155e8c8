// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/sound/pulse_loop.h"

namespace orbilux {

// Names the loop before starting it, so its thread bears the name from the beginning, and frees it
// itself when the start fails.
pa_threaded_mainloop* StartPulseLoop(const char* thread_name) {
    pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
    if (loop == nullptr) {
        return nullptr;
    }
    pa_threaded_mainloop_set_name(loop, thread_name);
    if (pa_threaded_mainloop_start(loop) < 0) {
        pa_threaded_mainloop_free(loop);
        return nullptr;
    }
    return loop;
}

}  // namespace orbilux
