// What the "Network lights" dialog asks of the program. Qt-free.
// Threads: every call comes from the user-interface thread.
#pragma once

#include <vector>

#include "model/network_output.h"

namespace orbilux {

class NetworkLightsControl {
  public:
    virtual ~NetworkLightsControl() = default;
    // Every output of network.dat in file order, with what it is doing now.
    virtual std::vector<NetworkOutputReport> Reports() const = 0;
    // Writes network.dat and runs the new list at once.
    virtual void Save(const std::vector<NetworkOutputConfig>& outputs) = 0;
    // Lights each channel in turn for half a second on every output.
    virtual void Test() = 0;
};

}  // namespace orbilux
