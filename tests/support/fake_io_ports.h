// SPDX-License-Identifier: GPL-3.0-or-later
// The PC's I/O ports with a logic probe on each register: every write, in order.
//
// Threads: the worker writes while the test thread reads; `mutex` guards `writes`.
#pragma once

#include <mutex>
#include <utility>
#include <vector>

#include "seams/io_ports.h"

namespace orbilux::test {

class RecordingPorts final : public IoPorts {
  public:
    using Entry = std::pair<int, int>;  // port, value
    void Write(uint16_t port, uint8_t value) override {
        std::lock_guard lock(mutex);
        writes.emplace_back(port, value);
    }
    std::vector<Entry> Writes() {
        std::lock_guard lock(mutex);
        return writes;
    }
    // Forgets what was written, keeping the room for it.
    void Clear() {
        std::lock_guard lock(mutex);
        writes.clear();
    }
    std::mutex mutex;
    std::vector<Entry> writes;
};

}  // namespace orbilux::test
