// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/sound/pulse_source_listing.h"

#include <pulse/pulseaudio.h>

#include <chrono>

namespace orbilux {

namespace {

// Runs one query to its end in the calling thread: a private main loop is turned until the context
// is ready, the sources have arrived and the end mark has set `done`, or until a failure or the
// deadline. The context's state callback sends the request and the list callback fills a `Listing`
// on the caller's stack. Both run on this same thread, so no lock is needed.
struct Listing {
    bool done = false;
    bool failed = false;
    std::vector<SoundSource> sources;
};

}  // namespace

// An empty vector means that the server answered and has no sources. A list cut short by the
// deadline is dropped, not returned in part.
std::optional<std::vector<SoundSource>> ListPulseSources(const std::string& server_address,
                                                         int timeout_ms) {
    pa_mainloop* loop = pa_mainloop_new();
    if (loop == nullptr) {
        return std::nullopt;
    }
    pa_mainloop_api* api = pa_mainloop_get_api(loop);
    Listing listing;
    pa_context* context = pa_context_new(api, "Orbilux");
    if (context == nullptr || pa_context_connect(context, PulseServerOrNull(server_address),
                                                 PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        listing.failed = true;
    } else {
        // Set after the connect without missing READY, since that state needs the loop to turn,
        // which first happens below.
        pa_context_set_state_callback(
            context,
            [](pa_context* c, void* user) {
                auto* l = static_cast<Listing*>(user);
                switch (pa_context_get_state(c)) {
                    case PA_CONTEXT_READY:
                        pa_operation_unref(pa_context_get_source_info_list(
                            c,
                            [](pa_context*, const pa_source_info* info, int eol, void* u) {
                                auto* li = static_cast<Listing*>(u);
                                // Called once for each source with eol 0, then once more without
                                // an info: eol is positive at the end of the list and negative on
                                // an error.
                                if (eol != 0 || info == nullptr) {
                                    li->done = true;
                                    li->failed = eol < 0;
                                    return;
                                }
                                li->sources.push_back(
                                    {info->name != nullptr ? info->name : "",
                                     info->description != nullptr ? info->description : ""});
                            },
                            l));
                        break;
                    case PA_CONTEXT_FAILED:
                    case PA_CONTEXT_TERMINATED:
                        l->failed = true;
                        break;
                    default:
                        break;
                }
            },
            &listing);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // With a timeout of 120 ms and a silent server the waits end near 50, 100 and 150 ms, so the
    // call can overrun by about one wait.
    while (!listing.done && !listing.failed && std::chrono::steady_clock::now() < deadline) {
        // Wakes at least every 50 ms so that the deadline is kept without a timer event.
        if (pa_mainloop_prepare(loop, 50 * 1000) < 0 || pa_mainloop_poll(loop) < 0 ||
            pa_mainloop_dispatch(loop) < 0) {
            listing.failed = true;
        }
    }
    if (context != nullptr) {
        // Cleared before the disconnect, which moves the context to TERMINATED: the callback would
        // then set `failed` and a complete list would be lost.
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    pa_mainloop_free(loop);
    if (!listing.done || listing.failed) {
        return std::nullopt;
    }
    return listing.sources;
}

}  // namespace orbilux
