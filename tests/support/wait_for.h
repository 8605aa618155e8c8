// SPDX-License-Identifier: GPL-3.0-or-later
// Waiting in a test for something another thread or process brings about, with a limit.
#pragma once

#include <chrono>
#include <thread>

namespace orbilux::test_support {

// Polls `done` every `step` until it is true (true) or `limit` has passed (false).
template <typename Fn>
bool WaitFor(Fn&& done, std::chrono::milliseconds limit = std::chrono::seconds(5),
             std::chrono::milliseconds step = std::chrono::milliseconds(2)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(step);
    }
    return true;
}

}  // namespace orbilux::test_support
