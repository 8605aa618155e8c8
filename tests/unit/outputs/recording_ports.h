// IoPorts that records every write, as a parallel port with a logic probe on each register.
#pragma once

#include <utility>
#include <vector>

#include "seams/io_ports.h"

namespace orbilux {

class RecordingPorts final : public IoPorts {
  public:
    using Entry = std::pair<int, int>;  // port, value
    void Write(uint16_t port, uint8_t value) override { writes.emplace_back(port, value); }
    std::vector<Entry> writes;
};

}  // namespace orbilux
